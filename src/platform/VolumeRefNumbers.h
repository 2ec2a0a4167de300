// SPDX-License-Identifier: GPL-3.0-or-later
// Volume reference numbers: small numbers this process gives each mount the
// first time it sees it and keeps for the life of the process, so that a menu
// row can name its volume across refreshes.
//
// A mount is known by its mount ID, device and mount point together: the
// kernel hands a freed mount ID to the next mount, which then gets a new
// number. Numbers start at 1 and are never 0 (0 means "none"). Thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/MountTable.h"

namespace twinsift::platform {

class VolumeRefNumbers {
 public:
  static int16_t refFor(const MountEntry& m);
  // The mount in `table` that carries `ref`, if it is still mounted.
  static std::optional<MountEntry> find(int16_t ref, const std::vector<MountEntry>& table);
};

}  // namespace twinsift::platform
