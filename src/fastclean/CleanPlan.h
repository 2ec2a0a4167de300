// SPDX-License-Identifier: GPL-3.0-or-later
// What a fast-clean scan found to remove, and what the deletion did.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fastclean/CleanTargets.h"
#include "removal/ItemIdentity.h"

namespace twinsift::fastclean {

// One entry that goes. Items are listed root by root, each folder after
// everything below it; the items below a folder are the ones from `first`
// up to the folder itself.
struct CleanItem {
  std::string path;  // absolute, with no link on the way
  removal::ItemIdentity identity;
  uint64_t size = 0;       // st_size
  uint64_t allocated = 0;  // st_blocks x 512
  // What removing it frees: its allocated bytes; 0 for a folder, and for a
  // file with hard links unless the clean takes every one of its names
  // (then the last of them carries the bytes).
  uint64_t bytes = 0;
  uint64_t linkCount = 1;  // st_nlink (files)
  uint32_t depth = 1;  // 1: directly in the root
  uint32_t root = 0;   // index into CleanPlan::roots
  size_t first = 0;    // a folder: its first item below; otherwise its own index
  // Removed as one piece; otherwise it goes with the folder that holds it.
  bool unit = false;

  bool isFolder() const { return identity.isFolder(); }
};

struct CleanPlan {
  struct Root {
    CleanRoot root;
    std::string path;  // where it was opened; empty when it was not
    removal::ItemIdentity identity;
  };
  std::vector<Root> roots;
  std::vector<CleanItem> items;
  uint64_t totalBytes = 0;  // the items' bytes
  uint64_t fileCount = 0;   // the items
  // Why a root or a folder below one could not be read, when the reason is
  // neither that it is gone nor that it may not be read: "path: reason".
  std::vector<std::string> problems;
};

// What a deletion removed and what stayed of what the scan found.
struct CleanSummary {
  static constexpr size_t kMaxNamed = 100;
  struct Stayed {
    std::string path;
    std::string reason;
  };
  uint64_t removedCount = 0;
  uint64_t removedBytes = 0;
  uint64_t stayedCount = 0;
  uint64_t stayedBytes = 0;
  std::vector<Stayed> stayed;  // the first kMaxNamed of them
};

}  // namespace twinsift::fastclean
