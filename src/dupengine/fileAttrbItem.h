// SPDX-License-Identifier: GPL-3.0-or-later
// One candidate file of a duplicate search.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dupengine/SimpleNodeData.h"  // FileTime
#include "removal/ItemIdentity.h"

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
  // What the walk saw of the entry (of a first-level link's target when the
  // walk followed one), and where it is for a removal when that differs from
  // filePathName (a path through a first-level link or a linked chosen
  // folder, as the walk resolved it).
  removal::ItemIdentity identity;
  std::string removalPath;
  // Further paths of the same file (hard links, a link beside it), in walk order.
  std::vector<std::string> otherNames;
  // It lies in a reference folder of the search: compared, never removed.
  bool reference = false;
};

using FileItemPtr = std::shared_ptr<fileAttrbItem>;

}  // namespace twinsift::dup
