// SPDX-License-Identifier: GPL-3.0-or-later
#include "dupengine/TreeNode.h"

#include <algorithm>

#include "dupengine/SimpleTreeNode.h"

namespace twinsift::dup {

// Implements the tree's links, lookups and sorting. Parents own their children through shared
// pointers, while a child refers back weakly, so the two do not keep each other alive. Sorting
// runs through sortWith, which takes a main key and two tie-breakers as member pointers; these
// forward to the payloads of the two nodes being compared.
TreeNode::TreeNode(std::shared_ptr<TreeNodeData> data, const std::shared_ptr<TreeNode>& parent,
                   std::vector<std::shared_ptr<TreeNode>> children)
    : m_nodeParent(parent), m_nodeData(std::move(data)), m_nodeChildren(std::move(children)) {}

std::shared_ptr<TreeNode> TreeNode::treeNodeWithData(std::shared_ptr<TreeNodeData> data) {
  return std::make_shared<TreeNode>(std::move(data), nullptr, std::vector<std::shared_ptr<TreeNode>>{});
}

std::shared_ptr<SimpleTreeNode> SimpleTreeNode::treeNodeWithData(std::shared_ptr<SimpleNodeData> data) {
  return std::make_shared<SimpleTreeNode>(std::move(data), nullptr, std::vector<std::shared_ptr<TreeNode>>{});
}

void TreeNode::insertChild(std::shared_ptr<TreeNode> child, size_t index) {
  if (!child) return;
  // Only the link changes: the child is not taken out of a former parent's list, which is how two
  // roots can share a group. weak_from_this() needs this node to be owned by a shared_ptr;
  // otherwise the link is empty.
  child->m_nodeParent = weak_from_this();
  // The clamp lets a caller pass npos to append.
  index = std::min(index, m_nodeChildren.size());
  m_nodeChildren.insert(m_nodeChildren.begin() + static_cast<std::ptrdiff_t>(index), std::move(child));
}

void TreeNode::removeChild(const TreeNode* child) {
  size_t i = indexOfChild(child);
  if (i == npos) return;
  // The link is cleared before the erase, since the list may hold the last reference to the child.
  m_nodeChildren[i]->m_nodeParent.reset();
  m_nodeChildren.erase(m_nodeChildren.begin() + static_cast<std::ptrdiff_t>(i));
}

void TreeNode::removeFromParent() {
  // Acts only on the parent currently linked; another root that also lists this node keeps it. The
  // parent may have held the last reference, so a caller that goes on using the node needs its
  // own.
  if (auto parent = nodeParent()) parent->removeChild(this);
}

std::shared_ptr<TreeNode> TreeNode::childAtIndex(size_t index) const {
  return index < m_nodeChildren.size() ? m_nodeChildren[index] : nullptr;
}

std::shared_ptr<TreeNode> TreeNode::firstChild() const {
  return m_nodeChildren.empty() ? nullptr : m_nodeChildren.front();
}

std::shared_ptr<TreeNode> TreeNode::lastChild() const {
  return m_nodeChildren.empty() ? nullptr : m_nodeChildren.back();
}

size_t TreeNode::indexOfChild(const TreeNode* child) const {
  for (size_t i = 0; i < m_nodeChildren.size(); ++i) {
    if (m_nodeChildren[i].get() == child) return i;
  }
  return npos;
}

bool TreeNode::isDescendantOfNode(const TreeNode* node) const {
  if (!node) return false;
  // A node counts as its own descendant. The climb below follows the weak links and ends at a node
  // whose parent is unset or gone.
  if (this == node) return true;
  for (auto p = nodeParent(); p; p = p->nodeParent()) {
    if (p.get() == node) return true;
  }
  return false;
}

namespace {
// a before b by `compare` (payloads without keys answer "ascending" both
// ways: they count as equal).
bool before(const TreeNode& a, const TreeNode& b, TreeNode::Comparison compare) {
  // Asking in both directions gives std::stable_sort a consistent order: if both answers are
  // ascending, neither node comes before the other.
  return (a.*compare)(b) == OrderedAscending && (b.*compare)(a) != OrderedAscending;
}
}  // namespace

void TreeNode::sortWith(Comparison compare, Comparison tie1, Comparison tie2, bool wholeSubtree) {
  std::stable_sort(m_nodeChildren.begin(), m_nodeChildren.end(),
                   [&](const std::shared_ptr<TreeNode>& a, const std::shared_ptr<TreeNode>& b) {
                     // The first key that separates the two nodes decides. With equal sizes and
                     // names "a" and "b", a size sort moves on to the name and puts "a" first. If
                     // no key differs, the stable sort keeps their present order.
                     for (Comparison c : {compare, tie1, tie2}) {
                       if (before(*a, *b, c)) return true;
                       if (before(*b, *a, c)) return false;
                     }
                     return false;
                   });
  if (!wholeSubtree) return;
  for (auto& child : m_nodeChildren) child->sortWith(compare, tie1, tie2, true);
}

// Equal keys fall back on the other two keys, ascending, in the order name,
// size, date: the same tree sorts the same way every time.
void TreeNode::acendingSortName() { sortWith(&TreeNode::compareName, &TreeNode::compareSize, &TreeNode::compareDate); }
void TreeNode::acendingSortSize() { sortWith(&TreeNode::compareSize, &TreeNode::compareName, &TreeNode::compareDate); }
void TreeNode::acendingSortDate() { sortWith(&TreeNode::compareDate, &TreeNode::compareName, &TreeNode::compareSize); }
// Only the main key is reversed; the tie-breakers still ascend.
void TreeNode::decendingSortName() { sortWith(&TreeNode::compareNameR, &TreeNode::compareSize, &TreeNode::compareDate); }
void TreeNode::decendingSortSize() { sortWith(&TreeNode::compareSizeR, &TreeNode::compareName, &TreeNode::compareDate); }
void TreeNode::decendingSortDate() { sortWith(&TreeNode::compareDateR, &TreeNode::compareName, &TreeNode::compareSize); }
void TreeNode::decendingSortChildrenBySize() {
  // The false stops the recursion, so leaves keep their order inside the groups.
  sortWith(&TreeNode::compareSizeR, &TreeNode::compareName, &TreeNode::compareDate, false);
}

namespace {
const TreeNodeData& payload(const TreeNode& node) {
  // Stands in for a missing payload, so nodes without data can be compared without dereferencing
  // null.
  static const TreeNodeData empty;
  return node.nodeData() ? *node.nodeData() : empty;
}
}  // namespace

ComparisonResult TreeNode::compareName(const TreeNode& o) const { return payload(*this).compareName(payload(o)); }
ComparisonResult TreeNode::compareSize(const TreeNode& o) const { return payload(*this).compareSize(payload(o)); }
ComparisonResult TreeNode::compareDate(const TreeNode& o) const { return payload(*this).compareDate(payload(o)); }
ComparisonResult TreeNode::compareNameR(const TreeNode& o) const { return payload(*this).compareNameR(payload(o)); }
ComparisonResult TreeNode::compareSizeR(const TreeNode& o) const { return payload(*this).compareSizeR(payload(o)); }
ComparisonResult TreeNode::compareDateR(const TreeNode& o) const { return payload(*this).compareDateR(payload(o)); }

}  // namespace twinsift::dup
