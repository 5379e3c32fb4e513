#include "vcore/ufs/union_device.h"

#include <new>

namespace vantor {

// Every operation keeps the failing behaviour of fs_device_t: nothing is mounted.
union_device_t::~union_device_t() = default;

void union_device_create() {
  if (union_device != nullptr) return;
  union_device = new (std::nothrow) union_device_t;
}

void union_device_destroy() {
  delete union_device;
  union_device = nullptr;
}

}  // namespace vantor
