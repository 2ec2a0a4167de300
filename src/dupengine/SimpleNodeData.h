// SPDX-License-Identifier: GPL-3.0-or-later
// The payload of every node of the duplicate result tree: what the outline
// shows (name, icon, size, date, the selected/total text) and the screen's
// selection and category state.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dupengine/IconProvider.h"
#include "dupengine/TreeNodeData.h"
#include "removal/ItemIdentity.h"

namespace twinsift::dup {

struct AppAttrbItem;
using FileTime = std::chrono::system_clock::time_point;

class SimpleNodeData : public TreeNodeData {
 public:
  // initWithName:isLeaf: — no icon, size 0, not marked, nothing selected,
  // category 0, no date, count text "".
  SimpleNodeData(std::string name, bool isLeaf);

  static std::shared_ptr<SimpleNodeData> leafDataWithName(std::string name);
  static std::shared_ptr<SimpleNodeData> groupDataWithName(std::string name);

  bool isGroup() const { return !isLeaf; }
  void setName(std::string value) { name = std::move(value); }
  void setIconRep(IconHandle value) { iconRep = std::move(value); }
  void setShowSelectNumStr(std::string value) { showSelectNumStr = std::move(value); }

  // Names compare as byte strings, sizes as unsigned numbers, dates in time
  // order (a node without a date sorts before one with a date). Against a
  // payload that is not a SimpleNodeData the base class answers.
  ComparisonResult compareName(const TreeNodeData& other) const override;
  ComparisonResult compareSize(const TreeNodeData& other) const override;
  ComparisonResult compareDate(const TreeNodeData& other) const override;
  ComparisonResult compareNameR(const TreeNodeData& other) const override;
  ComparisonResult compareSizeR(const TreeNodeData& other) const override;
  ComparisonResult compareDateR(const TreeNodeData& other) const override;

  // Group: the file or bundle name. Leaf: the full path (bytes as on disk,
  // not necessarily UTF-8). Root: "Root".
  std::string name;
  IconHandle iconRep;
  bool isLeaf = false;
  bool isExpandable = true;  // !isLeaf, set at creation
  // Leaf: the file's or bundle's size. Group: the sum over its leaves.
  uint64_t fileSize = 0;
  // Group: the extension of its files without the dot ("APP" for bundles,
  // "" when the files have none).
  std::string extendName;
  // Group: already filed into a category by the screen.
  bool Mark = false;
  // Leaf: 0 not selected, 1 selected. Group: 0 none, 1 all, 2 some leaves.
  int32_t selectNum = 0;
  // Group: category code 1–6 given by the screen; 0 before.
  int32_t fileType = 0;
  // Leaf of a file: its modification time. Otherwise empty.
  std::optional<FileTime> ModificationDate;
  // Group: "%d/%d", selected and total leaves; "" at creation.
  std::string showSelectNumStr;
  // Leaf: what the search saw of the file or bundle, and where it is when
  // that is not `name` (see fileAttrbItem::removalPath).
  removal::ItemIdentity identity;
  std::string removalPath;
  // Leaf of a file: its further paths (hard links), not copies of their own.
  std::vector<std::string> otherNames;
  // Leaf: it lies in a reference folder; no rule ticks it, no removal takes it.
  bool reference = false;
  // Its place among its parent's children as the search gave them (0, 1, ...),
  // whatever order the outline sorts them into later.
  uint32_t searchOrder = 0;
  // Leaf of a bundle: what the search listed in it.
  std::shared_ptr<const AppAttrbItem> bundle;
};

}  // namespace twinsift::dup
