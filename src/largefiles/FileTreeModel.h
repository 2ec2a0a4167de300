// SPDX-License-Identifier: GPL-3.0-or-later
// The outline's model of a Large File Finder tree (Qt side).
//
// The scan changes the tree on its own threads; the model never hands the
// view a live list. It keeps its own copy of every list the view has asked
// for (the top level and each fetched folder: nodes, sizes, expandability)
// and refresh() brings those copies up to date: under the tree's mutex it
// only copies the shown lists, then, without the lock, tells the views
// exactly what changed: rows gone (beginRemoveRows), rows moved as sizes grew
// (one layoutChanged per list, persistent indexes carried over), rows new
// (beginInsertRows) and sizes changed (dataChanged). The cost of a refresh is
// that of the shown lists, not of the whole tree.
//
// Folders are fetched when the view expands them (canFetchMore/fetchMore).
// Names and paths are bytes in the core; only here are they decoded
// (QFile::decodeName).
#pragma once

#include <QAbstractItemModel>
#include <QHash>
#include <QIcon>
#include <memory>
#include <unordered_map>
#include <vector>

#include "largefiles/FileTree.h"

namespace twinsift::large {

class Controller;

class FileTreeModel final : public QAbstractItemModel {
  Q_OBJECT
 public:
  // Column identifiers, in order.
  enum Column { CheckBox, Name, Size, Path, OpenFinder, Pareview, ColumnCount };
  // Exact byte count of a row (qulonglong), for sorting and tests.
  static constexpr int RawSizeRole = Qt::UserRole + 1;

  // The controller answers the protected-path test. Not owned.
  explicit FileTreeModel(const Controller& controller, QObject* parent = nullptr);
  ~FileTreeModel() override;

  // Shows another tree (nullptr: none); a reset.
  void setTree(std::shared_ptr<FileTree> tree);
  const std::shared_ptr<FileTree>& tree() const { return m_tree; }
  // Brings the shown rows up to date with the tree.
  void refresh();

  FileNode* nodeAt(const QModelIndex& index) const;
  // The index of a shown node (column 0), or invalid.
  QModelIndex indexOf(const FileNode* node) const;
  static QStringList columnIdentifiers();

  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  bool hasChildren(const QModelIndex& parent = {}) const override;
  bool canFetchMore(const QModelIndex& parent) const override;
  void fetchMore(const QModelIndex& parent) override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  // A click (or Space) on a check box: nothing changes here, the screen
  // applies its tick rules and refreshes.
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

 signals:
  void checkBoxClicked(FileNode* node);

 private:
  struct Row {
    FileNode* node;
    uint64_t size;
    bool expandable;
  };
  struct Shown {
    std::vector<Row> rows;
    int row = -1;  // this folder's row in its father's list
  };
  using Fresh = std::unordered_map<const FileNode*, std::vector<Row>>;

  static bool expandable(const FileNode* node);
  const Shown* shownOf(const FileNode* folder) const;
  const Row* rowAt(const QModelIndex& index) const;
  QModelIndex indexFor(const FileNode* folder) const;
  void apply(const FileNode* folder, Fresh& fresh);
  void forget(const FileNode* node);
  QIcon iconFor(const FileNode* node) const;

  const Controller& m_controller;
  std::shared_ptr<FileTree> m_tree;
  // nullptr: the top level. Values are stable while signals run.
  std::unordered_map<const FileNode*, std::unique_ptr<Shown>> m_shown;
  mutable QHash<QString, QIcon> m_icons;
};

}  // namespace twinsift::large
