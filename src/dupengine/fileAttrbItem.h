// SPDX-License-Identifier: GPL-3.0-or-later
// One candidate file of a duplicate search.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "dupengine/SimpleNodeData.h"  // FileTime

namespace twinsift::dup {

// Records are shared and compared by identity: two records are the same
// record only if they are the same object.
struct fileAttrbItem {
  std::string filePathName;  // full path (bytes as on disk)
  std::string fileName;      // last path component
  uint64_t fileSize = 0;     // size from the file's attributes
  uint64_t md5 = 0;          // whole-file CRC-64; 0: not computed yet
  uint64_t md5_1k = 0;       // CRC-64 of the first KiB; 0: not computed yet
  FileTime ModificationDate{};
};

using FileItemPtr = std::shared_ptr<fileAttrbItem>;

}  // namespace twinsift::dup
