// SPDX-License-Identifier: GPL-3.0-or-later
#include "dupscreen/DuplicateOutlineModel.h"

#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QPoint>

#include "dupscreen/NodeData.h"
#include "dupscreen/WorkspaceIconProvider.h"
#include "platform/PathText.h"
#include "util/UtilityFunction.h"
#include "widgets/Localized.h"

namespace twinsift::dupscreen {

using dup::SimpleNodeData;
using dup::SimpleTreeNode;
using dup::TreeNode;

// Presents a two-level tree, groups and their copies, to a Qt item view without copying it: an
// index carries a raw pointer to its node, and the model shares ownership of the root. Group rows
// come from a table that rebuildRows() fills with first rows, which currentRow() corrects by the
// groups removed before them. setTreeData() and reorder() refill the table, whereas
// removeChildNode() only adjusts the counts. What the paths of a group share is worked out on
// first request and cached.
const char* DuplicateOutlineModel::columnIdentifier(int column) {
  static const char* ids[] = {"Checkbox", "NameColumn", "allSelectNum", "FileSize", "ModifyDate"};
  return column >= 0 && column < ColumnCount ? ids[column] : "";
}

DuplicateOutlineModel::DuplicateOutlineModel(QObject* parent) : QAbstractItemModel(parent) {}

// A null root leaves an empty model. The reset brackets the whole change because indexes handed
// out earlier point at nodes of the old tree.
void DuplicateOutlineModel::setTreeData(std::shared_ptr<SimpleTreeNode> root) {
  beginResetModel();
  m_root = std::move(root);
  m_shared.clear();
  rebuildRows();
  endResetModel();
}

void DuplicateOutlineModel::setBasePath(const std::string& folder) {
  // Trailing slashes go so that shownPath() can look for the separator right after the base:
  // "/a/b/" becomes "/a/b", while "/" stays.
  std::string base = folder;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  if (base == m_basePath) return;
  m_basePath = std::move(base);
  m_shared.clear();
  reloadData();
}

QString DuplicateOutlineModel::shownPath(const std::string& path) const {
  const std::string& base = m_basePath;
  // The character after the base must be a slash: with base "/a/b", "/a/b/c.txt" shows as "c.txt"
  // but "/a/bc/d.txt" stays whole. The base "/" already ends in its slash, hence its own case.
  if (!base.empty() && path.size() > base.size() && path.compare(0, base.size(), base) == 0) {
    if (base == "/") return platform::decodePath(path.substr(1));
    if (path[base.size()] == '/') return platform::decodePath(path.substr(base.size() + 1));
  }
  return platform::decodePath(path);
}

// Built from the paths as shown, not the full ones, so that the offsets data() derives from it fit
// the displayed text. A new base path therefore has to clear the cache.
const SharedComponents& DuplicateOutlineModel::sharedOf(const TreeNode* group) const {
  auto it = m_shared.find(group);
  if (it != m_shared.end()) return it->second;
  std::vector<QString> paths;
  paths.reserve(group->numberOfChildren());
  for (size_t i = 0; i < group->numberOfChildren(); ++i)
    if (const SimpleNodeData* d = dataOf(group->childAtIndex(i).get())) paths.push_back(shownPath(d->name));
  return m_shared.emplace(group, sharedComponents(paths)).first->second;
}

// Turns a group's row at the last rebuild into its row now. m_removed is a Fenwick tree counted
// from 1, so the loop sums the removals among first rows 0 to firstRow - 1 in logarithmic time.
// With five groups and first row 1 removed, currentRow(3) adds m_removed[3] = 0 and m_removed[2] =
// 1 and returns 2.
int DuplicateOutlineModel::currentRow(int firstRow) const {
  int removed = 0;
  for (int i = firstRow; i > 0; i -= i & -i) removed += m_removed[static_cast<size_t>(i)];
  return firstRow - removed;
}

// Adding the lowest set bit visits the entries whose range covers this row: for first row 1 of
// five groups, entries 2 and 4, then 8 ends the loop. Must run once per removed group, or later
// rows shift twice.
void DuplicateOutlineModel::markRemoved(int firstRow) {
  for (size_t i = static_cast<size_t>(firstRow) + 1; i < m_removed.size(); i += i & (~i + 1)) ++m_removed[i];
}

void DuplicateOutlineModel::rebuildRows() {
  m_groupRows.clear();
  m_removed.clear();
  if (!m_root) return;
  const size_t n = m_root->numberOfChildren();
  // One entry more than there are groups, as the Fenwick tree leaves index 0 unused. The zeros go
  // with the fresh numbering, which already reflects earlier removals.
  m_removed.assign(n + 1, 0);
  m_groupRows.reserve(n);
  for (size_t i = 0; i < n; ++i) m_groupRows.emplace(m_root->childAtIndex(i).get(), static_cast<int>(i));
}

SimpleTreeNode* DuplicateOutlineModel::nodeForIndex(const QModelIndex& index) const {
  return index.isValid() ? static_cast<SimpleTreeNode*>(index.internalPointer()) : nullptr;
}

std::shared_ptr<SimpleTreeNode> DuplicateOutlineModel::sharedNodeForIndex(const QModelIndex& index) const {
  SimpleTreeNode* node = nodeForIndex(index);
  return node ? std::static_pointer_cast<SimpleTreeNode>(node->shared_from_this()) : nullptr;
}

// A node found in m_groupRows is a group; another node is placed by its position in its parent,
// provided that parent is a shown group. Detached nodes thus give an invalid index.
QModelIndex DuplicateOutlineModel::indexForNode(const TreeNode* node, int column) const {
  if (!node || !m_root) return {};
  auto g = m_groupRows.find(node);
  if (g != m_groupRows.end()) return createIndex(currentRow(g->second), column, const_cast<TreeNode*>(node));
  const std::shared_ptr<TreeNode> group = node->nodeParent();
  if (!group) return {};
  auto pg = m_groupRows.find(group.get());
  if (pg == m_groupRows.end()) return {};
  const size_t row = group->indexOfChild(node);
  if (row == TreeNode::npos) return {};
  return createIndex(static_cast<int>(row), column, const_cast<TreeNode*>(node));
}

QModelIndex DuplicateOutlineModel::index(int row, int column, const QModelIndex& parent) const {
  if (!m_root || row < 0 || column < 0 || column >= ColumnCount) return {};
  const TreeNode* p = parent.isValid() ? nodeForIndex(parent) : m_root.get();
  if (!p || static_cast<size_t>(row) >= p->numberOfChildren()) return {};
  return createIndex(row, column, p->childAtIndex(static_cast<size_t>(row)).get());
}

QModelIndex DuplicateOutlineModel::parent(const QModelIndex& index) const {
  const SimpleTreeNode* node = nodeForIndex(index);
  if (!node || m_groupRows.count(node)) return {};
  const std::shared_ptr<TreeNode> group = node->nodeParent();
  if (!group) return {};
  auto it = m_groupRows.find(group.get());
  if (it == m_groupRows.end()) return {};
  return createIndex(currentRow(it->second), 0, group.get());
}

int DuplicateOutlineModel::rowCount(const QModelIndex& parent) const {
  if (!m_root) return 0;
  if (!parent.isValid()) return static_cast<int>(m_root->numberOfChildren());
  // By Qt's convention only the cells of column 0 have children.
  if (parent.column() != 0) return 0;
  const SimpleTreeNode* node = nodeForIndex(parent);
  return node && m_groupRows.count(node) ? static_cast<int>(node->numberOfChildren()) : 0;
}

int DuplicateOutlineModel::columnCount(const QModelIndex&) const { return ColumnCount; }

bool DuplicateOutlineModel::hasChildren(const QModelIndex& parent) const {
  if (!parent.isValid()) return m_root && m_root->numberOfChildren() > 0;
  const SimpleNodeData* d = dataOf(nodeForIndex(parent));
  // A group that is not expandable reports no children here even though rowCount() still counts
  // its copies.
  return parent.column() == 0 && d && d->isGroup() && d->isExpandable && rowCount(parent) > 0;
}

Qt::ItemFlags DuplicateOutlineModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

QVariant DuplicateOutlineModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    case NameColumn: return widgets::localized("Name");
    case allSelectNum: return widgets::localized("Selected");
    case FileSize: return widgets::localized("Size");
    case ModifyDate: return widgets::localized("Date Modified");
    default: return QString();
  }
}

QVariant DuplicateOutlineModel::data(const QModelIndex& index, int role) const {
  SimpleTreeNode* node = nodeForIndex(index);
  SimpleNodeData* d = dataOf(node);
  if (!d) return {};
  const bool group = d->isGroup();
  if (role == IsGroupRole) return group;
  if (role == RawSizeRole) return QVariant::fromValue<qulonglong>(d->fileSize);
  if (role == Qt::ToolTipRole) {
    QString tip = platform::decodePath(d->name);
    // Hard links are one file: its other names go with it.
    for (const std::string& other : d->otherNames) tip += QStringLiteral("\n= ") + platform::decodePath(other);
    if (d->reference) tip += QStringLiteral("\n") + widgets::localized("In a reference folder: never ticked nor removed.");
    return tip;
  }
  switch (index.column()) {
    case Checkbox:
      if (role != CheckImageRole) return {};
      if (!group && d->reference) return QStringLiteral("Lock");  // locked: no box to tick
      if (!group) return QStringLiteral("%1").arg(d->selectNum ? QStringLiteral("option_yes") : QStringLiteral("option_no"));
      // Drawing a group's box also brings its count text up to date.
      if (d->selectNum == 2) return QStringLiteral("option_a");
      // For a group of three copies, state 1 passes 3 of 3 and state 0 passes 0 of 3; state 2 has
      // returned above and leaves the count text alone.
      if (d->selectNum == 1) {
        setGroupText(d, node->numberOfChildren(), node->numberOfChildren());
        return QStringLiteral("option_yes");
      }
      setGroupText(d, 0, node->numberOfChildren());
      return QStringLiteral("option_no");
    case NameColumn:
      if (role == Qt::DisplayRole) return group ? platform::decodePath(d->name) : shownPath(d->name);
      if (role == Qt::DecorationRole) return WorkspaceIconProvider::icon(d->iconRep);
      // The point is no position: x and y carry the start and end of the distinct part, as offsets
      // into the text DisplayRole gives. Groups get an invalid value, which makes the delegate
      // leave their text to the style's own eliding.
      if (role == DistinctPartRole && !group) {
        const std::shared_ptr<TreeNode> parent = node->nodeParent();
        if (!parent) return {};
        const PathParts parts = pathParts(shownPath(d->name), sharedOf(parent.get()));
        return QPoint(parts.distinctStart, parts.distinctEnd);
      }
      return {};
    case allSelectNum:
      if (role == Qt::DisplayRole && group) return QString::fromStdString(d->showSelectNumStr);
      return {};
    case FileSize:
      if (role == Qt::DisplayRole)
        return QString::fromStdString(util::UtilityFunction::convertVolSpace(d->fileSize));
      return {};
    case ModifyDate:
      if (role == Qt::DisplayRole && !group && d->ModificationDate) {
        const qint64 ms = std::chrono::duration_cast<std::chrono::milliseconds>(d->ModificationDate->time_since_epoch()).count();
        return QLocale().toString(QDateTime::fromMSecsSinceEpoch(ms), QLocale::ShortFormat);
      }
      return {};
    default: return {};
  }
}

void DuplicateOutlineModel::reloadData() {
  if (!m_root || m_root->numberOfChildren() == 0) return;
  Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1));
  Q_EMIT headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
}

void DuplicateOutlineModel::sortByColumn(int column, bool descending) {
  if (column != NameColumn && column != FileSize && column != ModifyDate) return;
  reorder([&] {
    switch (column) {
      case NameColumn: descending ? m_root->decendingSortName() : m_root->acendingSortName(); break;
      case FileSize: descending ? m_root->decendingSortSize() : m_root->acendingSortSize(); break;
      default: descending ? m_root->decendingSortDate() : m_root->acendingSortDate(); break;
    }
  });
}

void DuplicateOutlineModel::sortGroupsLargestFirst() {
  reorder([&] { m_root->decendingSortChildrenBySize(); });
}

// Runs a sort between Qt's layout signals. Persistent indexes are remembered by node before it and
// looked up again afterwards, so that what a view keeps by them follows the nodes, not the row
// numbers.
void DuplicateOutlineModel::reorder(const std::function<void()>& sort) {
  if (!m_root) return;
  Q_EMIT layoutAboutToBeChanged();
  const QModelIndexList before = persistentIndexList();
  std::vector<std::pair<const TreeNode*, int>> nodes;
  nodes.reserve(before.size());
  for (const QModelIndex& i : before) nodes.emplace_back(nodeForIndex(i), i.column());
  sort();
  // Must precede the indexForNode() calls below, which read group rows from this table.
  rebuildRows();
  QModelIndexList after;
  after.reserve(before.size());
  for (const auto& [node, col] : nodes) after << indexForNode(node, col);
  changePersistentIndexList(before, after);
  Q_EMIT layoutChanged();
}

void DuplicateOutlineModel::removeChildNode(const std::shared_ptr<TreeNode>& parent, const TreeNode* child) {
  if (!parent) return;
  m_shared.erase(parent.get());  // its copies: what they share may change
  if (m_root && parent.get() == m_root.get()) {
    // A group of the shown tree: its row comes from the table, not a scan.
    auto it = m_groupRows.find(child);
    if (it == m_groupRows.end()) return;
    const int first = it->second;
    const int row = currentRow(first);
    beginRemoveRows(QModelIndex(), row, row);
    parent->removeChild(child);
    m_groupRows.erase(it);
    // Corrects the rows of the groups below without renumbering the table. It comes before
    // endRemoveRows(), as views may ask for indexes from then on.
    markRemoved(first);
    endRemoveRows();
    return;
  }
  if (!m_groupRows.count(parent.get())) {
    parent->removeChild(child);  // not shown: nothing to tell the view
    return;
  }
  const size_t row = parent->indexOfChild(child);
  if (row == TreeNode::npos) return;
  // Qt needs the removal announced while the row still exists, so the position is looked up first,
  // and a node that is not a child returns before any signal.
  beginRemoveRows(indexForNode(parent.get()), static_cast<int>(row), static_cast<int>(row));
  parent->removeChild(child);
  endRemoveRows();
}

}  // namespace twinsift::dupscreen
