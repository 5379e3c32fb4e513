/*
 * Brings the process-wide file service, system device and union device up, and takes them down in
 * mirrored order.
 */
#include "vcore/ufs/file_systems.h"

#include "vcore/ufs/fs_device.h"
#include "vcore/ufs/sysfs_device.h"
#include "vcore/ufs/sysfs_io.h"
#include "vcore/ufs/union_device.h"

namespace vantor {

void file_systems_startup() {
  // An I/O table that is already installed is kept; otherwise the native one is used.
  if (sysfs_io == nullptr) sysfs_io = &sysfs_io_native;
  sysfs_io->start();
  if (system_device == nullptr) system_device = create_sysfs_device("").release();
  union_device_create();
}

void file_systems_shutdown() {
  union_device_destroy();
  delete system_device;
  system_device = nullptr;
  if (sysfs_io != nullptr) {
    sysfs_io->stop();
    sysfs_io = nullptr;
  }
}

}  // namespace vantor
