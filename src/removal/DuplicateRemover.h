// SPDX-License-Identifier: GPL-3.0-or-later
// Removal of duplicate copies without a screen (twinsift-cli dupes --remove):
// in every group, each copy that the group's tick on the results page would
// select, that is every leaf but the last, goes through synFastRemovePath().
//
// The list is planned first and every copy is checked again just before it
// goes: a copy that is now the same file as the one kept (same device and
// inode, e.g. reached through a link), or whose size no longer matches the
// kept copy, or whose kept copy has disappeared, is skipped, so that the last
// copy of some content is never removed.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace twinsift::removal {

class DuplicateRemover {
 public:
  enum class Outcome { Removed, Failed, Skipped };
  struct Result {
    std::string path;
    Outcome outcome;
    std::string reason;  // for Failed and Skipped
  };
  using Group = std::vector<std::string>;  // leaf paths in the tree's order

  // The copies the group tick selects: all leaves but the last of each group.
  static std::vector<std::string> selectedCopies(const std::vector<Group>& groups);

  // Removes the selected copies, calling `report` after each (on this thread).
  static std::vector<Result> removeCopies(const std::vector<Group>& groups,
                                          const std::function<void(const Result&)>& report = {});
};

}  // namespace twinsift::removal
