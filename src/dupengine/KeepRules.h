// SPDX-License-Identifier: GPL-3.0-or-later
// Which copies of a duplicate group a rule ticks for removal and which it
// keeps; shared by the results page (its header box and "Select" menu) and
// twinsift-cli dupes --keep.
//
//   AllButLast         keeps the group's last copy (the default)
//   Newest / Oldest    keeps the copy with the latest / earliest modification
//                      time; a copy without a time (a bundle) loses to one
//                      with a time
//   ShortestPath       keeps the copy whose path has the fewest bytes
//   InReferenceFolder  keeps every copy in a reference folder and ticks the
//                      others; a group without such a copy is left unticked
//   InFolder           keeps every copy in the chosen folder and ticks the
//                      others; a group without a copy there is left unticked
//
// Ties (equal times, equal lengths) go to the shorter path, then to the path
// that sorts first byte by byte, so a rule picks the same copy whatever
// order the outline shows. A copy in a reference folder is never ticked, by
// any rule; a group of reference copies only ticks nothing. Every rule keeps
// at least one copy of each group.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dupengine/SimpleNodeData.h"
#include "dupengine/SimpleTreeNode.h"

namespace twinsift::dup {

enum class KeepRule { AllButLast, Newest, Oldest, ShortestPath, InReferenceFolder, InFolder };

struct KeepChoice {
  KeepRule rule = KeepRule::AllButLast;
  std::string folder;  // InFolder: the folder, bytes as on disk
};

struct GroupTicks {
  std::vector<bool> ticked;  // by leaf, in the group's order
  // The copy the rule keeps above all (what a removal checks the ticked ones
  // against); meaningful only when something is ticked.
  size_t kept = 0;
  bool any() const;
};

// The ticks of a rule over the leaves of one group, in its order.
GroupTicks ticksForLeaves(const std::vector<const SimpleNodeData*>& leaves, const KeepChoice& choice);
// The same over a group node of the result tree.
GroupTicks ticksForGroup(const TreeNode& group, const KeepChoice& choice);

// The rule named on the command line: "newest", "oldest", "shortest".
std::optional<KeepRule> keepRuleNamed(std::string_view name);

}  // namespace twinsift::dup
