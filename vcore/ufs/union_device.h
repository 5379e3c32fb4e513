#pragma once

#include "vcore/ufs/fs_device.h"

namespace vantor {

// The union device (fs_kind_ufs) as this tool needs it: no mounts, and every
// operation fails. Nothing of the tool is mounted into it.
class union_device_t final : public fs_device_t {
 public:
  union_device_t() = default;
  ~union_device_t() override;
};

// Start-up: creates the union device (empty root, id 0xFFFF, not write
// protected, valid) and sets `union_device`. Does nothing when it exists.
void union_device_create();
// Shut-down: destroys the union device and clears `union_device`.
void union_device_destroy();

}  // namespace vantor
