// SPDX-License-Identifier: GPL-3.0-or-later
// The selected leaves of the results outline, each at most once, in the
// order they were selected, and the bytes they take together. Membership is
// a hash lookup, so selecting every copy of a large result stays linear.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

#include "dupengine/SimpleTreeNode.h"

namespace twinsift::dupscreen {

class SelectionList {
 public:
  using Node = std::shared_ptr<dup::SimpleTreeNode>;

  // Appends `node` unless it is already there; true when appended.
  bool append(const Node& node) {
    if (!node || !m_members.insert(node.get()).second) return false;
    m_items.push_back(node);
    m_bytes += sizeOf(node.get());
    return true;
  }
  bool remove(const dup::TreeNode* node) {
    if (!m_members.erase(node)) return false;
    m_items.erase(std::find_if(m_items.begin(), m_items.end(), [node](const Node& n) { return n.get() == node; }));
    m_bytes -= sizeOf(node);
    return true;
  }
  // Removes every entry for which `pred` holds, in one pass.
  template <typename Pred>
  void removeIf(Pred pred) {
    auto end = std::remove_if(m_items.begin(), m_items.end(), [&](const Node& n) {
      if (!pred(n)) return false;
      m_members.erase(n.get());
      m_bytes -= sizeOf(n.get());
      return true;
    });
    m_items.erase(end, m_items.end());
  }
  bool contains(const dup::TreeNode* node) const { return m_members.count(node) != 0; }
  size_t size() const { return m_items.size(); }
  bool empty() const { return m_items.empty(); }
  void clear() {
    m_items.clear();
    m_members.clear();
    m_bytes = 0;
  }
  const std::vector<Node>& items() const { return m_items; }
  // The sizes of the selected leaves added up: what removing them frees.
  uint64_t bytes() const { return m_bytes; }

 private:
  // A leaf's size does not change while it is selected.
  static uint64_t sizeOf(const dup::TreeNode* node) {
    const auto* d = static_cast<const dup::SimpleNodeData*>(node->nodeData().get());
    return d ? d->fileSize : 0;
  }

  std::vector<Node> m_items;
  uint64_t m_bytes = 0;
  std::unordered_set<const dup::TreeNode*> m_members;
};

}  // namespace twinsift::dupscreen
