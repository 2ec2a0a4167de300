// SPDX-License-Identifier: GPL-3.0-or-later
// The item model of the Large File Finder outline: eight columns ("CheckBox",
// "Name", "Size", "Date", "Path", "OpenFinder", "Pareview", "Share") over the
// FileTree of the current scan. "Share" holds no data: the screen's delegate
// draws each row's part of its folder from the shown sizes.
//
// Order: every list is shown sorted by the column the header chose (sort()):
// size (largest first by default), name, date or path, either direction.
// Rows that compare equal (the same size, the same date) follow by name,
// byte for byte, so the order is the same on every run whatever order the
// scan's threads finished in.
//
// The scan changes the tree on its own threads. The view must never see a
// list change under it, so the model answers from its own copy of every list
// the view has asked for (the top level, and each folder's children once the
// folder was opened): the node pointers in their order, with the size and
// the has-children flag they had. refresh() brings those copies up to date
// with the tree (taking the tree's mutex only to copy the lists) and tells
// the view exactly what changed:
//
//   - nodes gone from a list:  rowsRemoved (runs of neighbours at once)
//   - nodes that moved:        rowsMoved (those outside the longest run that
//                              kept its order)
//   - new nodes:               rowsInserted (runs of neighbours at once)
//   - grown sizes, new ticks:  dataChanged for each run of changed rows
//
// When the tree has not changed since the last copy (its generation),
// refresh() does nothing: ticks alone are the view's to repaint.
//
// The model is never reset. When one list changed in too many places for
// single moves to be cheap (a big folder filling during the scan), only the
// rows the view holds on to (expanded, selected, current, opened folders)
// keep their identity; the rest of that list is removed and inserted again
// as whole runs, which costs the same as any small change.
//
// A folder of many entries (a million files in one folder) is shown a
// window at a time: its list holds the first rows in the shown order, a few
// thousand to start with, and more once the view has shown the last of them
// (canFetchMore/fetchMore, and the data of those rows). A refresh then
// copies, sorts and compares only those rows, whatever the folder's size:
// in size order the tree's own largest-first order gives them directly; in
// the other orders they are picked from a copy of the list's nodes (names
// and dates do not change), and only the picked rows are read. A window
// never shrinks, and it grows to keep the rows the view holds on to
// (expanded, selected, current) when larger rows push them down; indexOf()
// fetches a node's row in.
//
// Nodes are never freed while their tree lives, so an index stays safe to
// read even for a node that has just been taken out of the tree.
//
// GUI thread only.
#pragma once

#include <QAbstractItemModel>
#include <QIcon>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "largefiles/FileTree.h"

namespace twinsift::large {

class LargeFileOutlineModel final : public QAbstractItemModel {
  Q_OBJECT
 public:
  enum Column { CheckBox = 0, Name, Size, Date, Path, OpenFinder, Pareview, Share, ColumnCount };
  enum Role {
    ImageRole = Qt::UserRole + 1,  // name of the image a cell shows ("" for none)
    NodeRole,                      // the FileNode* (as quintptr)
    EditableRole,                  // whether a click on the cell does something
  };
  // Column identifiers, in column order.
  static const char* columnIdentifier(int column);

  explicit LargeFileOutlineModel(QObject* parent = nullptr);
  ~LargeFileOutlineModel() override;

  // YES for a node whose box is not shown and cannot be clicked.
  void setIsSystemFile(std::function<bool(const FileNode*)> isSystemFile) { m_isSystemFile = std::move(isSystemFile); }

  // Shows another tree (nullptr: none). The old rows are removed, the new
  // tree's rows appear with the next refresh().
  void setTree(std::shared_ptr<FileTree> tree);
  const std::shared_ptr<FileTree>& tree() const { return m_tree; }

  // Brings the shown lists up to date with the tree (see above).
  void refresh();

  // Shows every list in this order from now on (Name, Size, Date, Path;
  // other columns are ignored) and moves the rows there.
  void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
  int sortColumn() const { return m_sortColumn; }
  Qt::SortOrder sortOrder() const { return m_sortOrder; }
  static bool isSortable(int column) { return column == Name || column == Size || column == Date || column == Path; }

  FileNode* nodeAt(const QModelIndex& index) const;
  // The node's row in its list, once the view has opened the list; a node
  // beyond the list's window is fetched in first (the window grows to it).
  QModelIndex indexOf(const FileNode* node, int column = 0) const;
  // The size and has-children flag the row shows.
  uint64_t shownSize(const QModelIndex& index) const;
  // The sizes of the top-level nodes at the last copy, added up (also those
  // beyond the top level's window).
  uint64_t shownTopTotal() const { return m_topTotal; }
  // Rows a list starts with, and rows each fetchMore() adds once the view
  // has shown (asked for the data of) one of the last kNearEnd rows.
  static constexpr size_t kWindow = 2048;
  static constexpr size_t kNearEnd = 32;
  // YES when a node's row can open (it has children and is no package).
  bool isExpandable(const QModelIndex& index) const;

  // What the last refresh() told the view (tests and the benchmark).
  struct RefreshStats {
    int lists = 0, removed = 0, moved = 0, inserted = 0, changed = 0, rebuilt = 0;
  };
  const RefreshStats& lastRefresh() const { return m_stats; }

  QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool canFetchMore(const QModelIndex& parent) const override;
  void fetchMore(const QModelIndex& parent) override;

 private:
  struct List;
  struct Row {
    FileNode* node;
    uint64_t size;
    List* list;    // the folder's own list, once the view opened it
    bool hasKids;  // children at the last copy
    bool folder;   // a folder that is no package: it can open
    int8_t state;  // check state last shown
    uint8_t error; // errno of a folder that cannot be read, else 0
  };
  // One list as the view knows it.
  struct List {
    FileNode* owner = nullptr;  // nullptr: the top level
    List* holder = nullptr;     // the list that holds owner
    int ownerRow = 0;           // owner's row in holder
    std::vector<Row> rows;
    std::vector<List*> known;   // lists of folders among rows
    std::vector<Row> next;      // the tree's list at the last copy
    size_t window = kWindow;    // rows wanted: the first of the shown order
    size_t total = 0;           // nodes in the tree's list the rows came from
    size_t nextTotal = 0;       // ... and at the last copy
    bool shownEnd = false;      // the view showed the window's last rows
    // Scratch of one copy: the nodes whose rows must stay in the window,
    // and how `next` was taken from the tree's list.
    std::vector<const FileNode*> held;
    // All: the whole list; Window: its first (or last) rows in the tree's
    // order; Picked: the whole list, to pick from; Nodes: its nodes only,
    // to pick from (in an order of names or dates).
    enum class Taken : uint8_t { All, Window, Picked, Nodes } taken = Taken::All;
    std::vector<FileNode*> picked;
  };
  struct Slot;

  List* listOf(const QModelIndex& parent) const;  // nullptr when it has none (yet)
  List* ensureList(const QModelIndex& parent) const;
  const Row* rowAt(const QModelIndex& index) const;
  QModelIndex parentIndex(const List* list) const;
  static void copyList(const std::vector<FileNode*>& from, std::vector<Row>& to);
  static void copyList(std::vector<FileNode*>::const_iterator first, std::vector<FileNode*>::const_iterator last,
                       std::vector<Row>& to);
  const std::vector<FileNode*>& treeList(const List* list) const;
  // The held nodes of each list: rows with a persistent index, opened folders.
  void collectHeld(const std::vector<List*>& lists) const;
  // Under the tree's mutex: what `next` needs of the tree's list ...
  void copyWindow(List* list) const;
  // ... and, after it, the window in the shown order (finishWindows() also
  // reads the rows of picked nodes, under the mutex again).
  void finishWindow(List* list) const;
  void finishWindows(const std::vector<List*>& lists) const;
  template <typename T, typename Held, typename Before>
  static size_t pick(std::vector<T>& items, size_t want, Held isHeld, Before before);
  // Brings one list up to date with the tree (fetchMore, indexOf).
  void refreshList(List* list, const FileNode* alsoHeld = nullptr);
  bool rowBefore(const Row& a, const Row& b) const;
  bool nodeBefore(const FileNode* a, const FileNode* b) const;
  void sortRows(std::vector<Row>& rows) const;
  void collectKnown(List* list, std::vector<List*>& out) const;
  void sync(List* list);
  void syncRows(List* list);
  void replaceAll(List* list);
  void dropList(List* list);
  void placeKnown(List* list);
  const QIcon& iconOf(const FileNode* node) const;

  std::shared_ptr<FileTree> m_tree;
  std::function<bool(const FileNode*)> m_isSystemFile;
  mutable std::unordered_map<const FileNode*, std::unique_ptr<List>> m_lists;  // key nullptr: top level
  mutable std::unordered_map<const FileNode*, QIcon> m_icons;
  std::vector<Slot> m_table;  // scratch of sync()
  struct Keyed {
    uint64_t key;
    FileNode* node;
  };
  mutable std::vector<Keyed> m_keyed;  // scratch of finishWindow()
  RefreshStats m_stats;
  uint64_t m_generation = ~uint64_t{0};  // the tree's at the last copy
  mutable uint64_t m_topTotal = 0;
  uint64_t m_epoch = 0;  // moves on with every setTree()
  bool m_syncing = false;  // the rows are changing: no fetch now
  int m_sortColumn = Size;
  Qt::SortOrder m_sortOrder = Qt::DescendingOrder;
};

}  // namespace twinsift::large
