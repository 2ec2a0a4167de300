// SPDX-License-Identifier: GPL-3.0-or-later
#include "dupengine/SimpleNodeData.h"

namespace twinsift::dup {
namespace {

// Builds the payloads of groups and leaves and compares them by name, size or date. Each
// comparison first checks that the other payload is also a SimpleNodeData and otherwise leaves the
// answer to the base class. Matching payloads go through order() or orderNames(), and the reversed
// variants call the forward ones with the operands swapped.
template <typename T>
ComparisonResult order(const T& a, const T& b) {
  if (a < b) return OrderedAscending;
  if (b < a) return OrderedDescending;
  return OrderedSame;
}

ComparisonResult orderNames(const std::string& a, const std::string& b) {
  // compare() promises only the sign of its result, so it is mapped to the three enum values.
  int c = a.compare(b);
  return c < 0 ? OrderedAscending : c > 0 ? OrderedDescending : OrderedSame;
}

}  // namespace

SimpleNodeData::SimpleNodeData(std::string name_, bool leaf)
    : name(std::move(name_)), isLeaf(leaf), isExpandable(!leaf) {}

std::shared_ptr<SimpleNodeData> SimpleNodeData::leafDataWithName(std::string name) {
  return std::make_shared<SimpleNodeData>(std::move(name), true);
}

std::shared_ptr<SimpleNodeData> SimpleNodeData::groupDataWithName(std::string name) {
  return std::make_shared<SimpleNodeData>(std::move(name), false);
}

ComparisonResult SimpleNodeData::compareName(const TreeNodeData& other) const {
  auto* o = dynamic_cast<const SimpleNodeData*>(&other);
  return o ? orderNames(name, o->name) : TreeNodeData::compareName(other);
}

ComparisonResult SimpleNodeData::compareSize(const TreeNodeData& other) const {
  auto* o = dynamic_cast<const SimpleNodeData*>(&other);
  return o ? order(fileSize, o->fileSize) : TreeNodeData::compareSize(other);
}

ComparisonResult SimpleNodeData::compareDate(const TreeNodeData& other) const {
  auto* o = dynamic_cast<const SimpleNodeData*>(&other);
  // Comparing the optionals themselves puts an empty one before a set one, and two empty ones
  // count as the same.
  return o ? order(ModificationDate, o->ModificationDate) : TreeNodeData::compareDate(other);
}

ComparisonResult SimpleNodeData::compareNameR(const TreeNodeData& other) const {
  auto* o = dynamic_cast<const SimpleNodeData*>(&other);
  // Swapping the operands reverses the order but keeps equal keys equal: for sizes 5 and 9,
  // compareSizeR asks 9 against 5 and answers descending, so 9 is placed first.
  return o ? o->compareName(*this) : TreeNodeData::compareNameR(other);
}

ComparisonResult SimpleNodeData::compareSizeR(const TreeNodeData& other) const {
  auto* o = dynamic_cast<const SimpleNodeData*>(&other);
  return o ? o->compareSize(*this) : TreeNodeData::compareSizeR(other);
}

ComparisonResult SimpleNodeData::compareDateR(const TreeNodeData& other) const {
  auto* o = dynamic_cast<const SimpleNodeData*>(&other);
  return o ? o->compareDate(*this) : TreeNodeData::compareDateR(other);
}

}  // namespace twinsift::dup
