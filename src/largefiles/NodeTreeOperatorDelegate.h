// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

namespace twinsift::large {

class FileNode;

// What the walker tells the owner of the top-level list. Every call is made
// on a walker thread with the tree's mutex held: keep it short and do not
// take that mutex again.
class NodeTreeOperatorDelegate {
 public:
  virtual ~NodeTreeOperatorDelegate() = default;
  // A top-level node grew from oldSize: move it to its place in the top-level list.
  virtual void doRootArrSort(FileNode* grown, uint64_t oldSize) = 0;
  // The chosen folder holds `count` entries; sent once, before any of them is finished.
  virtual void rootEntriesCounted(int count) {}
  // A top-level entry is finished: a file at once, a folder with its whole subtree.
  virtual void rootEntryFinished(FileNode* node) {}
};

}  // namespace twinsift::large
