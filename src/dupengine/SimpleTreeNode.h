// SPDX-License-Identifier: GPL-3.0-or-later
// The node class of the duplicate result tree; its payload is a SimpleNodeData.
#pragma once

#include <memory>

#include "dupengine/SimpleNodeData.h"
#include "dupengine/TreeNode.h"

namespace twinsift::dup {

class SimpleTreeNode : public TreeNode {
 public:
  using TreeNode::TreeNode;

  static std::shared_ptr<SimpleTreeNode> treeNodeWithData(std::shared_ptr<SimpleNodeData> data);

  // The payload as a SimpleNodeData (nullptr if another kind was set).
  std::shared_ptr<SimpleNodeData> simpleData() const {
    return std::dynamic_pointer_cast<SimpleNodeData>(nodeData());
  }
  // Child `index` as a SimpleTreeNode (nullptr when out of range).
  std::shared_ptr<SimpleTreeNode> simpleChildAtIndex(size_t index) const {
    return std::dynamic_pointer_cast<SimpleTreeNode>(childAtIndex(index));
  }
};

}  // namespace twinsift::dup
