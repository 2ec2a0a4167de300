// SPDX-License-Identifier: GPL-3.0-or-later
// The payload of a result-tree node and its three sort keys.
#pragma once

namespace twinsift::dup {

// Result of a comparison: the receiver sorts before, with, or after the other.
enum ComparisonResult : int { OrderedAscending = -1, OrderedSame = 0, OrderedDescending = 1 };

// Base of every node payload. It has no fields; its comparisons say
// "ascending" for the forward keys and "descending" for the reversed ones, so
// that payloads without sort keys keep a fixed order.
class TreeNodeData {
 public:
  virtual ~TreeNodeData() = default;

  virtual ComparisonResult compareName(const TreeNodeData& other) const;
  virtual ComparisonResult compareSize(const TreeNodeData& other) const;
  virtual ComparisonResult compareDate(const TreeNodeData& other) const;
  // The same keys with the operands swapped (descending order).
  virtual ComparisonResult compareNameR(const TreeNodeData& other) const;
  virtual ComparisonResult compareSizeR(const TreeNodeData& other) const;
  virtual ComparisonResult compareDateR(const TreeNodeData& other) const;
};

}  // namespace twinsift::dup
