// SPDX-License-Identifier: GPL-3.0-or-later
#include "dupengine/TreeNodeData.h"

namespace twinsift::dup {

// Supplies constant answers that ignore the argument, used when payloads have no common keys.
// TreeNode's sort asks in both directions, so two such payloads count as equal and keep their
// places.
ComparisonResult TreeNodeData::compareName(const TreeNodeData&) const { return OrderedAscending; }
ComparisonResult TreeNodeData::compareSize(const TreeNodeData&) const { return OrderedAscending; }
ComparisonResult TreeNodeData::compareDate(const TreeNodeData&) const { return OrderedAscending; }
ComparisonResult TreeNodeData::compareNameR(const TreeNodeData&) const { return OrderedDescending; }
ComparisonResult TreeNodeData::compareSizeR(const TreeNodeData&) const { return OrderedDescending; }
ComparisonResult TreeNodeData::compareDateR(const TreeNodeData&) const { return OrderedDescending; }

}  // namespace twinsift::dup
