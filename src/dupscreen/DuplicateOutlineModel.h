// SPDX-License-Identifier: GPL-3.0-or-later
// The results outline's data: a Qt model that reads a duplicate result tree
// (root -> groups -> leaves) in place.
//
// Nothing is copied: an index carries the node itself, and only a table of
// the shown root's group rows is kept so that a leaf can name its parent in
// constant time (a group's own parent link may point at another root that
// shares it). Texts are made when the view asks for them.
//
// Every change of the tree's shape goes through this model (setTreeData,
// the sorts, removeChildNode) so that the view is told about it; changes of
// the selection state only need reloadData().
//
// Columns, by identifier: "Checkbox", "NameColumn", "allSelectNum",
// "FileSize", "ModifyDate". A copy's name is its path relative to the
// scanned folder. GUI thread only.
#pragma once

#include <QAbstractItemModel>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "dupengine/SimpleTreeNode.h"
#include "dupscreen/PathElision.h"

namespace twinsift::dupscreen {

class DuplicateOutlineModel final : public QAbstractItemModel {
  Q_OBJECT
 public:
  enum Column { Checkbox = 0, NameColumn, allSelectNum, FileSize, ModifyDate, ColumnCount };
  enum Role {
    CheckImageRole = Qt::UserRole + 1,  // "option_yes", "option_no" or "option_a"
    IsGroupRole,
    RawSizeRole,
    // A copy's name column: QPoint(start, end) of the part of its shown path
    // that tells it from the other copies of its group (PathElision.h).
    DistinctPartRole,
  };
  static const char* columnIdentifier(int column);

  explicit DuplicateOutlineModel(QObject* parent = nullptr);

  // The shown tree (nullptr: empty outline).
  void setTreeData(std::shared_ptr<dup::SimpleTreeNode> root);
  // The scanned folder: copies show their paths relative to it (the whole
  // path in the tool tip).
  void setBasePath(const std::string& folder);
  QString shownPath(const std::string& path) const;
  const std::shared_ptr<dup::SimpleTreeNode>& treeData() const { return m_root; }

  dup::SimpleTreeNode* nodeForIndex(const QModelIndex& index) const;
  std::shared_ptr<dup::SimpleTreeNode> sharedNodeForIndex(const QModelIndex& index) const;
  QModelIndex indexForNode(const dup::TreeNode* node, int column = 0) const;

  // The shown values changed (selection, counts): repaint.
  void reloadData();
  // Sorts the shown tree (groups and the leaves inside them) by a column's
  // key; expanded groups stay expanded. Other columns do nothing.
  void sortByColumn(int column, bool descending);
  // The groups only, largest first; the leaves keep their order.
  void sortGroupsLargestFirst();
  // Takes `child` out of `parent`, telling the view when the shown tree is
  // concerned. The one way screens prune a tree.
  void removeChildNode(const std::shared_ptr<dup::TreeNode>& parent, const dup::TreeNode* child);

  // Qt model
  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& index) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  bool hasChildren(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  void rebuildRows();
  // Runs `sort` on the shown tree and tells the view (persistent indexes follow).
  void reorder(const std::function<void()>& sort);
  // The current row of a shown group from the row it had when the rows were
  // last built: removals since are counted in a Fenwick tree, so pruning
  // many groups one by one stays O(log n) each.
  int currentRow(int firstRow) const;
  void markRemoved(int firstRow);

  // What the copies of a group share at the start and end of their paths
  // (made when a copy is drawn, dropped when the group changes).
  const SharedComponents& sharedOf(const dup::TreeNode* group) const;

  std::shared_ptr<dup::SimpleTreeNode> m_root;
  std::string m_basePath;
  mutable std::unordered_map<const dup::TreeNode*, SharedComponents> m_shared;
  std::unordered_map<const dup::TreeNode*, int> m_groupRows;  // group -> first row
  std::vector<int> m_removed;                                 // Fenwick tree over first rows
};

}  // namespace twinsift::dupscreen
