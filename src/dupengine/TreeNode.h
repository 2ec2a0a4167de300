// SPDX-License-Identifier: GPL-3.0-or-later
// A node of the duplicate result tree: an invisible root, one group per set
// of identical files or bundles, one leaf per file or bundle.
//
// Nodes are shared: a group may be the child of two roots at once (the full
// tree and a category tree); its parent is the root that inserted it last.
// The parent link is weak, so it reads as empty once that parent is gone.
// Everything here runs on the main thread.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "dupengine/TreeNodeData.h"

namespace twinsift::dup {

class TreeNode : public std::enable_shared_from_this<TreeNode> {
 public:
  static constexpr size_t npos = static_cast<size_t>(-1);

  // initWithData:parent:children: — the children are copied into the node's
  // own list (their parent links are left as they are).
  TreeNode(std::shared_ptr<TreeNodeData> data, const std::shared_ptr<TreeNode>& parent,
           std::vector<std::shared_ptr<TreeNode>> children);
  virtual ~TreeNode() = default;
  TreeNode(const TreeNode&) = delete;
  TreeNode& operator=(const TreeNode&) = delete;

  // A node with no parent and no children.
  static std::shared_ptr<TreeNode> treeNodeWithData(std::shared_ptr<TreeNodeData> data);

  // Inserts at `index` (clamped to the end) and makes this node the child's parent.
  void insertChild(std::shared_ptr<TreeNode> child, size_t index);
  // Removes the child (found by identity) and clears its parent; ignores a
  // node that is not a child.
  void removeChild(const TreeNode* child);
  void removeFromParent();

  size_t numberOfChildren() const { return m_nodeChildren.size(); }
  // nullptr when out of range.
  std::shared_ptr<TreeNode> childAtIndex(size_t index) const;
  // A copy of the child list.
  std::vector<std::shared_ptr<TreeNode>> children() const { return m_nodeChildren; }
  // The child list itself, valid until the next change of it.
  const std::vector<std::shared_ptr<TreeNode>>& childNodes() const { return m_nodeChildren; }
  std::shared_ptr<TreeNode> firstChild() const;
  std::shared_ptr<TreeNode> lastChild() const;
  // npos when not a child.
  size_t indexOfChild(const TreeNode* child) const;

  const std::shared_ptr<TreeNodeData>& nodeData() const { return m_nodeData; }
  void setNodeData(std::shared_ptr<TreeNodeData> data) { m_nodeData = std::move(data); }
  std::shared_ptr<TreeNode> nodeParent() const { return m_nodeParent.lock(); }
  void setNodeParent(const std::shared_ptr<TreeNode>& parent) { m_nodeParent = parent; }

  // True if this node or one of its ancestors is `node`.
  bool isDescendantOfNode(const TreeNode* node) const;

  // Sort the children by the payloads' keys, then every child's subtree the
  // same way. Children with equal keys are ordered by the other two keys,
  // ascending (name, then size, then date), and stay as they were when those
  // are equal too.
  void acendingSortName();
  void acendingSortSize();
  void acendingSortDate();
  void decendingSortName();
  void decendingSortSize();
  void decendingSortDate();
  // The children only, by size, larger first (equal sizes by name, then
  // date); their own children keep their order.
  void decendingSortChildrenBySize();

  using Comparison = ComparisonResult (TreeNode::*)(const TreeNode&) const;

  // Forward to the payloads of both nodes.
  ComparisonResult compareName(const TreeNode& other) const;
  ComparisonResult compareSize(const TreeNode& other) const;
  ComparisonResult compareDate(const TreeNode& other) const;
  ComparisonResult compareNameR(const TreeNode& other) const;
  ComparisonResult compareSizeR(const TreeNode& other) const;
  ComparisonResult compareDateR(const TreeNode& other) const;

 private:
  void sortWith(Comparison compare, Comparison tie1, Comparison tie2, bool wholeSubtree = true);

  std::weak_ptr<TreeNode> m_nodeParent;
  std::shared_ptr<TreeNodeData> m_nodeData;
  std::vector<std::shared_ptr<TreeNode>> m_nodeChildren;
};

}  // namespace twinsift::dup
