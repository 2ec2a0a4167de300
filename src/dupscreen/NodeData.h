// SPDX-License-Identifier: GPL-3.0-or-later
// Reaching the row data of the duplicate outline's nodes: every node of the
// result tree carries a SimpleNodeData.
#pragma once

#include <cstddef>
#include <string>

#include "dupengine/SimpleTreeNode.h"

namespace twinsift::dupscreen {

// The row data of `node` (null for no node).
inline dup::SimpleNodeData* dataOf(const dup::TreeNode* node) {
  return node ? static_cast<dup::SimpleNodeData*>(node->nodeData().get()) : nullptr;
}

// A group row's "ticked/all" count.
inline void setGroupText(dup::SimpleNodeData* group, size_t selected, size_t all) {
  group->setShowSelectNumStr(std::to_string(selected) + "/" + std::to_string(all));
}

}  // namespace twinsift::dupscreen
