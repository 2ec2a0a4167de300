// SPDX-License-Identifier: GPL-3.0-or-later
#include "largefiles/LargeFileOutlineModel.h"

#include "platform/PathText.h"

#include <QColor>
#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QMimeDatabase>
#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/WorkspaceIcons.h"
#include "util/PublicUtilities.h"
#include "widgets/Localized.h"

namespace twinsift::large {

namespace {

// Beyond this many single steps in one list, or this many rows shifted in
// memory by them, the list is rebuilt around the rows the view holds on to.
constexpr int kMaxSteps = 256;
constexpr uint64_t kMaxShifted = uint64_t{1} << 24;

const char* const kIdentifiers[] = {"CheckBox", "Name", "Size", "Date", "Path", "OpenFinder", "Pareview", "Share"};

QString checkImage(int64_t state) {
  if (state == FileNode::kChecked) return QStringLiteral("option_yes");
  if (state == FileNode::kMixed) return QStringLiteral("option_a");
  return QStringLiteral("option_no");
}

// Indices (into `seq`) of one longest strictly increasing subsequence. Of
// two neighbours that swapped places, the one that moved forward (a folder
// that grew past the other) is the one left out.
std::vector<int> longestIncreasing(const std::vector<int>& seq) {
  const int count = static_cast<int>(seq.size());
  // Built from the back: the longest decreasing run of the reversed order,
  // keeping the largest values.
  std::vector<int> tails, prev(count, -1);
  for (int i = count - 1; i >= 0; --i) {
    auto at = std::lower_bound(tails.begin(), tails.end(), seq[i], [&](int t, int v) { return seq[t] > v; });
    if (at != tails.begin()) prev[i] = *(at - 1);
    if (at == tails.end())
      tails.push_back(i);
    else
      *at = i;
  }
  std::vector<int> out;
  for (int i = tails.empty() ? -1 : tails.back(); i >= 0; i = prev[i]) out.push_back(i);
  return out;  // ascending indices
}

}  // namespace

// Scratch hash entry of sync(): where an old row stood.
struct LargeFileOutlineModel::Slot {
  const FileNode* key;
  int32_t oldIndex;
};

const char* LargeFileOutlineModel::columnIdentifier(int column) {
  return column >= 0 && column < ColumnCount ? kIdentifiers[column] : "";
}

LargeFileOutlineModel::LargeFileOutlineModel(QObject* parent) : QAbstractItemModel(parent) {
  m_lists[nullptr] = std::make_unique<List>();
}

LargeFileOutlineModel::~LargeFileOutlineModel() = default;

void LargeFileOutlineModel::setTree(std::shared_ptr<FileTree> tree) {
  List* top = m_lists[nullptr].get();
  if (!top->rows.empty()) {
    beginRemoveRows(QModelIndex(), 0, static_cast<int>(top->rows.size()) - 1);
    m_lists.clear();
    m_lists[nullptr] = std::make_unique<List>();
    endRemoveRows();
  } else {
    m_lists.clear();
    m_lists[nullptr] = std::make_unique<List>();
  }
  m_icons.clear();
  m_topTotal = 0;
  ++m_epoch;
  m_tree = std::move(tree);
  m_generation = ~uint64_t{0};
}

// --- reading ---------------------------------------------------------------

LargeFileOutlineModel::List* LargeFileOutlineModel::listOf(const QModelIndex& parent) const {
  if (!parent.isValid()) return m_lists.at(nullptr).get();
  const Row* row = rowAt(parent);
  return row ? row->list : nullptr;
}

LargeFileOutlineModel::List* LargeFileOutlineModel::ensureList(const QModelIndex& parent) const {
  if (List* list = listOf(parent)) return list;
  if (parent.column() > 0) return nullptr;
  const Row* row = rowAt(parent);
  if (!row || !row->hasKids || !row->folder || !m_tree) return nullptr;
  // First time the view looks inside this folder: it learns its rows as
  // they are now; from here on it hears of every change.
  auto list = std::make_unique<List>();
  list->owner = row->node;
  list->holder = static_cast<List*>(parent.internalPointer());
  list->ownerRow = parent.row();
  {
    std::lock_guard lock(m_tree->mutex());
    copyWindow(list.get());
  }
  finishWindows({list.get()});
  list->total = list->nextTotal;
  list->rows = std::move(list->next);
  list->next.clear();
  List* made = list.get();
  list->holder->known.push_back(made);
  const_cast<Row*>(row)->list = made;
  m_lists[row->node] = std::move(list);
  return made;
}

const LargeFileOutlineModel::Row* LargeFileOutlineModel::rowAt(const QModelIndex& index) const {
  if (!index.isValid() || index.model() != this) return nullptr;
  const auto* list = static_cast<const List*>(index.internalPointer());
  if (!list || index.row() < 0 || index.row() >= static_cast<int>(list->rows.size())) return nullptr;
  return &list->rows[index.row()];
}

QModelIndex LargeFileOutlineModel::parentIndex(const List* list) const {
  if (!list->owner) return {};
  return createIndex(list->ownerRow, 0, list->holder);
}

FileNode* LargeFileOutlineModel::nodeAt(const QModelIndex& index) const {
  const Row* row = rowAt(index);
  return row ? row->node : nullptr;
}

QModelIndex LargeFileOutlineModel::indexOf(const FileNode* node, int column) const {
  if (!node) return {};
  auto it = m_lists.find(node->father());
  if (it == m_lists.end()) return {};
  List* list = it->second.get();
  auto find = [&]() -> QModelIndex {
    for (size_t i = 0; i < list->rows.size(); ++i)
      if (list->rows[i].node == node) return createIndex(static_cast<int>(i), column, list);
    return {};
  };
  QModelIndex found = find();
  if (!found.isValid() && list->total > list->rows.size() && m_tree && !m_syncing) {
    // Beyond the window: the window grows to the node's row.
    const_cast<LargeFileOutlineModel*>(this)->refreshList(list, node);
    found = find();
  }
  return found;
}

uint64_t LargeFileOutlineModel::shownSize(const QModelIndex& index) const {
  const Row* row = rowAt(index);
  return row ? row->size : 0;
}

bool LargeFileOutlineModel::isExpandable(const QModelIndex& index) const {
  const Row* row = rowAt(index);
  if (!row || !row->folder) return false;
  return row->list ? !row->list->rows.empty() : row->hasKids;
}

QModelIndex LargeFileOutlineModel::index(int row, int column, const QModelIndex& parent) const {
  if (column < 0 || column >= ColumnCount || row < 0) return {};
  List* list = ensureList(parent);
  if (!list || row >= static_cast<int>(list->rows.size())) return {};
  return createIndex(row, column, list);
}

QModelIndex LargeFileOutlineModel::parent(const QModelIndex& child) const {
  if (!child.isValid()) return {};
  return parentIndex(static_cast<const List*>(child.internalPointer()));
}

int LargeFileOutlineModel::rowCount(const QModelIndex& parent) const {
  if (parent.column() > 0) return 0;
  const List* list = ensureList(parent);
  return list ? static_cast<int>(list->rows.size()) : 0;
}

int LargeFileOutlineModel::columnCount(const QModelIndex&) const { return ColumnCount; }

bool LargeFileOutlineModel::hasChildren(const QModelIndex& parent) const {
  if (!parent.isValid()) return !m_lists.at(nullptr)->rows.empty();
  if (parent.column() > 0) return false;
  return isExpandable(parent);
}

const QIcon& LargeFileOutlineModel::iconOf(const FileNode* node) const {
  auto it = m_icons.find(node);
  if (it != m_icons.end()) return it->second;
  // By name only: painting a row never touches the disk.
  QIcon icon = node->isDirectory() ? platform::WorkspaceIcons::folderIcon()
                                   : platform::WorkspaceIcons::iconForMimeType(QMimeDatabase().mimeTypeForFile(
                                         platform::decodePath(std::string(node->name())),
                                         QMimeDatabase::MatchExtension));
  return m_icons.emplace(node, std::move(icon)).first->second;
}

QVariant LargeFileOutlineModel::data(const QModelIndex& index, int role) const {
  const Row* row = rowAt(index);
  if (!row) return {};
  auto* list = static_cast<List*>(index.internalPointer());
  if (!list->shownEnd && list->total > list->rows.size() &&
      static_cast<size_t>(index.row()) + kNearEnd >= list->rows.size()) {
    // The view shows the window's last rows: more of them, once it has.
    list->shownEnd = true;
    QMetaObject::invokeMethod(
        const_cast<LargeFileOutlineModel*>(this),
        [this, owner = list->owner, epoch = m_epoch] {
          if (epoch != m_epoch) return;
          auto it = m_lists.find(owner);
          if (it != m_lists.end() && it->second->shownEnd)
            const_cast<LargeFileOutlineModel*>(this)->fetchMore(parentIndex(it->second.get()));
        },
        Qt::QueuedConnection);
  }
  const FileNode* node = row->node;
  const int column = index.column();
  const bool isSystem = column == CheckBox && m_isSystemFile && m_isSystemFile(node);
  switch (role) {
    case Qt::DisplayRole:
      if (column == Name) return platform::decodePath(node->displayName());
      if (column == Size) {
        if (row->error) return widgets::localized("cannot be read");
        return QString::fromStdString(util::PublicUtilities::byteToSizeWithByte(row->size));
      }
      if (column == Date) {
        const int64_t ns = node->mtimeNs();
        if (!ns) return QString();
        return QLocale().toString(QDateTime::fromMSecsSinceEpoch(ns / 1000000), QLocale::ShortFormat);
      }
      if (column == Path) return platform::decodePath(node->path());
      return {};
    case Qt::ToolTipRole:
      if (row->error && (column == Size || column == Name))
        return widgets::localizedFormat("The folder cannot be read: %@",
                                        {QString::fromLocal8Bit(std::strerror(row->error))});
      if (column == Name || column == Path) return platform::decodePath(node->path());
      if (column == OpenFinder) return tr("Show in the file manager");
      if (column == Pareview && !node->isDirectory()) return tr("Preview");
      return {};
    case Qt::DecorationRole:
      if (column == Name) return iconOf(node);
      return {};
    case Qt::ForegroundRole:
      if (column == Name) return QColor(38, 52, 76);
      if (column == Size && row->error) return QColor(196, 64, 64);
      if (column == Size || column == Date || column == Path) return QColor(79, 79, 98);
      return {};
    case Qt::TextAlignmentRole:
      if (column == Size) return QVariant(Qt::AlignRight | Qt::AlignVCenter);
      return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    case ImageRole:
      if (column == CheckBox) return isSystem ? QString() : checkImage(node->state());
      if (column == OpenFinder) return QStringLiteral("locate");
      if (column == Pareview) return node->isDirectory() ? QString() : QStringLiteral("preview");
      return QString();
    case EditableRole:
      if (column == CheckBox) return !isSystem;
      if (column == OpenFinder) return true;
      if (column == Pareview) return !node->isDirectory();
      return false;
    case NodeRole:
      return QVariant::fromValue(reinterpret_cast<quintptr>(node));
    default:
      return {};
  }
}

QVariant LargeFileOutlineModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal) return {};
  if (role == Qt::InitialSortOrderRole) {
    // A new column starts where it is most telling: the largest, the newest
    // first; names and paths from A.
    if (section == Size || section == Date) return Qt::DescendingOrder;
    return Qt::AscendingOrder;
  }
  if (role != Qt::DisplayRole) return {};
  switch (section) {
    case Name: return widgets::localized("Name");
    case Size: return widgets::localized("Size");
    case Date: return widgets::localized("Date Modified");
    case Path: return widgets::localized("Path");
    case Share: return widgets::localized("Share");
    default: return QString();
  }
}

Qt::ItemFlags LargeFileOutlineModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable;  // nothing is edited in place
}

bool LargeFileOutlineModel::canFetchMore(const QModelIndex& parent) const {
  if (parent.column() > 0 || m_syncing) return false;
  const List* list = listOf(parent);
  return list && list->total > list->rows.size();
}

void LargeFileOutlineModel::fetchMore(const QModelIndex& parent) {
  // QTreeView asks at every layout of an open folder that has more, not
  // only when the user scrolled to its end: only a window whose last rows
  // were shown grows.
  if (!canFetchMore(parent)) return;
  List* list = listOf(parent);
  if (!list->shownEnd) return;
  list->shownEnd = false;
  list->window = list->rows.size() + kWindow;
  refreshList(list);
}

// --- refresh ---------------------------------------------------------------

void LargeFileOutlineModel::copyList(const std::vector<FileNode*>& from, std::vector<Row>& to) {
  copyList(from.begin(), from.end(), to);
}

void LargeFileOutlineModel::copyList(std::vector<FileNode*>::const_iterator first,
                                     std::vector<FileNode*>::const_iterator last, std::vector<Row>& to) {
  to.resize(static_cast<size_t>(last - first));
  for (size_t i = 0; i < to.size(); ++i) {
    FileNode* node = first[static_cast<ptrdiff_t>(i)];
    const bool directory = node->isDirectory();
    to[i] = Row{node,
                node->size(),
                nullptr,
                directory && !node->children().empty(),
                directory && !node->isPackage(),
                static_cast<int8_t>(node->state()),
                static_cast<uint8_t>(node->readError())};
  }
}

const std::vector<FileNode*>& LargeFileOutlineModel::treeList(const List* list) const {
  return list->owner ? list->owner->children() : m_tree->nodes();
}

void LargeFileOutlineModel::collectHeld(const std::vector<List*>& lists) const {
  for (List* list : lists) {
    list->held.clear();
    for (const List* child : list->known) list->held.push_back(child->owner);
  }
  if (lists.size() == 1) {
    List* only = lists.front();
    for (const QModelIndex& index : persistentIndexList())
      if (index.internalPointer() == only && index.row() < static_cast<int>(only->rows.size()))
        only->held.push_back(only->rows[index.row()].node);
    return;
  }
  // Every persistent index stands in a list the model shows.
  for (const QModelIndex& index : persistentIndexList()) {
    auto* list = static_cast<List*>(index.internalPointer());
    if (list && index.row() < static_cast<int>(list->rows.size())) list->held.push_back(list->rows[index.row()].node);
  }
}

void LargeFileOutlineModel::copyWindow(List* list) const {
  const std::vector<FileNode*>& from = treeList(list);
  const size_t n = from.size();
  list->nextTotal = n;
  if (!list->owner) {
    uint64_t total = 0;
    for (const FileNode* node : from) total += node->size();
    m_topTotal = total;
  }
  list->taken = List::Taken::All;
  const size_t want = std::min(list->window, n);
  if (want == n) {
    copyList(from, list->next);
    return;
  }
  if (m_sortColumn == Size) {
    // The tree keeps the list largest first: the window is its first (or
    // last) nodes, with the held ones and every node as large as the last of
    // them (among equal sizes the order is by name).
    auto place = [&](const FileNode* node) {
      const uint64_t size = node->size();
      auto it = std::partition_point(from.begin(), from.end(), [&](const FileNode* f) { return f->size() > size; });
      for (; it != from.end() && (*it)->size() == size; ++it)
        if (*it == node) return static_cast<size_t>(it - from.begin());
      return n;  // no longer in the list
    };
    if (m_sortOrder == Qt::DescendingOrder) {
      size_t end = want;
      for (const FileNode* node : list->held)
        if (const size_t at = place(node); at < n) end = std::max(end, at + 1);
      while (end < n && from[end]->size() == from[end - 1]->size()) ++end;
      copyList(from.begin(), from.begin() + static_cast<ptrdiff_t>(end), list->next);
    } else {
      size_t begin = n - want;
      for (const FileNode* node : list->held)
        if (const size_t at = place(node); at < n) begin = std::min(begin, at);
      while (begin > 0 && from[begin - 1]->size() == from[begin]->size()) --begin;
      copyList(from.begin() + static_cast<ptrdiff_t>(begin), from.end(), list->next);
    }
    auto larger = [](const Row& a, const Row& b) { return a.size > b.size; };
    if (std::is_sorted(list->next.begin(), list->next.end(), larger)) {
      list->taken = List::Taken::Window;
      return;
    }
    // Out of order (never expected): picked from the whole list instead.
    copyList(from, list->next);
    list->taken = List::Taken::Picked;
    return;
  }
  // Names and dates do not change once a node is listed: the pick needs
  // only the nodes; the rows are read once it is made.
  list->picked.assign(from.begin(), from.end());
  list->taken = List::Taken::Nodes;
}

void LargeFileOutlineModel::finishWindow(List* list) const {
  std::vector<Row>& next = list->next;
  const size_t want = std::min(list->window, list->nextTotal);
  size_t keep = want;
  auto isHeld = [&](const FileNode* node) {
    return std::find(list->held.begin(), list->held.end(), node) != list->held.end();
  };
  switch (list->taken) {
    case List::Taken::All:
      sortRows(next);
      return;
    case List::Taken::Window:
      sortRows(next);
      if (!list->held.empty())
        for (size_t i = want; i < next.size(); ++i)
          if (isHeld(next[i].node)) keep = i + 1;
      break;
    case List::Taken::Picked:
      keep = pick(next, want, [&](const Row& r) { return isHeld(r.node); },
                  [this](const Row& a, const Row& b) { return rowBefore(a, b); });
      break;
    case List::Taken::Nodes: {
      // Each node with a key that orders as its name (the first eight bytes)
      // or its date does: most comparisons then read no node.
      const bool byDate = m_sortColumn == Date, descending = m_sortOrder == Qt::DescendingOrder;
      std::vector<Keyed>& keyed = m_keyed;
      keyed.resize(list->picked.size());
      for (size_t i = 0; i < keyed.size(); ++i) {
        FileNode* node = list->picked[i];
        uint64_t key = 0;
        if (byDate) {
          key = static_cast<uint64_t>(node->mtimeNs()) ^ (uint64_t{1} << 63);
        } else {
          const std::string_view name = node->name();
          for (size_t b = 0; b < 8; ++b)
            key = key << 8 | (b < name.size() ? static_cast<unsigned char>(name[b]) : 0u);
        }
        keyed[i] = Keyed{key, node};
      }
      keep = pick(keyed, want, [&](const Keyed& k) { return isHeld(k.node); },
                  [&](const Keyed& a, const Keyed& b) {
                    if (a.key != b.key) return descending ? a.key > b.key : a.key < b.key;
                    return nodeBefore(a.node, b.node);
                  });
      list->picked.resize(keep);
      for (size_t i = 0; i < keep; ++i) list->picked[i] = keyed[i].node;
      keyed.clear();
      list->window = std::max(list->window, keep);
      return;
    }
  }
  next.resize(keep);
  list->window = std::max(list->window, keep);
}

template <typename T, typename Held, typename Before>
size_t LargeFileOutlineModel::pick(std::vector<T>& items, size_t want, Held isHeld, Before before) {
  // The first `want` in order, and further up to the last held item.
  auto cut = items.begin() + static_cast<ptrdiff_t>(want);
  std::partial_sort(items.begin(), cut, items.end(), before);
  size_t keep = want;
  for (auto it = cut; it != items.end(); ++it) {
    if (!isHeld(*it)) continue;
    const T held = *it;
    keep = std::max(keep, want + 1 + static_cast<size_t>(std::count_if(cut, items.end(), [&](const T& other) {
                            return before(other, held);
                          })));
  }
  std::partial_sort(cut, items.begin() + static_cast<ptrdiff_t>(keep), items.end(), before);
  return keep;
}

void LargeFileOutlineModel::finishWindows(const std::vector<List*>& lists) const {
  bool read = false;
  for (List* list : lists) {
    finishWindow(list);
    read = read || list->taken == List::Taken::Nodes;
  }
  if (!read) return;
  // The rows of the picked nodes, as the tree has them now (a list may have
  // grown since the pick: the next refresh shows that).
  std::lock_guard lock(m_tree->mutex());
  for (List* list : lists)
    if (list->taken == List::Taken::Nodes) {
      copyList(list->picked, list->next);
      list->picked.clear();
    }
}

void LargeFileOutlineModel::refreshList(List* list, const FileNode* alsoHeld) {
  if (!m_tree) return;
  collectHeld({list});
  if (alsoHeld) list->held.push_back(alsoHeld);
  {
    std::lock_guard lock(m_tree->mutex());
    copyWindow(list);
  }
  finishWindows({list});
  sync(list);
}

bool LargeFileOutlineModel::rowBefore(const Row& a, const Row& b) const {
  // The order sortRows() gives.
  if (m_sortColumn != Name && m_sortColumn != Path && m_sortColumn != Date && a.size != b.size)
    return m_sortOrder == Qt::DescendingOrder ? a.size > b.size : a.size < b.size;
  return nodeBefore(a.node, b.node);
}

bool LargeFileOutlineModel::nodeBefore(const FileNode* a, const FileNode* b) const {
  // By name (the tie-break of the other orders too), or by date.
  const bool descending = m_sortOrder == Qt::DescendingOrder;
  auto byName = [](const FileNode* x, const FileNode* y) {
    const int c = x->name().compare(y->name());
    return c != 0 ? c < 0 : x < y;
  };
  switch (m_sortColumn) {
    case Name:
    case Path:
      return descending ? byName(b, a) : byName(a, b);
    case Date: {
      const int64_t ka = a->mtimeNs(), kb = b->mtimeNs();
      if (ka != kb) return descending ? ka > kb : ka < kb;
      return byName(a, b);
    }
    default:
      return byName(a, b);
  }
}

void LargeFileOutlineModel::sortRows(std::vector<Row>& rows) const {
  // Names are unique within a folder (and at the top level), so this is a
  // total order: the same rows come out the same way whatever order they
  // came in.
  const bool descending = m_sortOrder == Qt::DescendingOrder;
  auto byName = [](const Row& a, const Row& b) {
    // char_traits<char> compares as unsigned bytes.
    const int c = a.node->name().compare(b.node->name());
    return c != 0 ? c < 0 : a.node < b.node;
  };
  auto ordered = [&](auto key) {
    // The tree keeps every list largest first: then only the runs of equal
    // keys need sorting (by name), not the whole list.
    auto before = [&](const Row& a, const Row& b) { return descending ? key(a) > key(b) : key(a) < key(b); };
    auto after = [&](const Row& a, const Row& b) { return before(b, a); };
    if (!std::is_sorted(rows.begin(), rows.end(), before) && std::is_sorted(rows.begin(), rows.end(), after))
      std::reverse(rows.begin(), rows.end());
    if (std::is_sorted(rows.begin(), rows.end(), before)) {
      for (auto run = rows.begin(); run != rows.end();) {
        auto end = std::find_if(run + 1, rows.end(), [&](const Row& r) { return key(r) != key(*run); });
        if (end - run > 1) std::sort(run, end, byName);
        run = end;
      }
      return;
    }
    std::sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
      const auto ka = key(a), kb = key(b);
      if (ka != kb) return descending ? ka > kb : ka < kb;
      return byName(a, b);
    });
  };
  switch (m_sortColumn) {
    case Name:
    case Path:  // one folder's rows share their folder's path
      std::sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
        return descending ? byName(b, a) : byName(a, b);
      });
      break;
    case Date:
      ordered([](const Row& r) { return r.node->mtimeNs(); });
      break;
    default:
      ordered([](const Row& r) { return r.size; });
      break;
  }
}

void LargeFileOutlineModel::sort(int column, Qt::SortOrder order) {
  if (!isSortable(column) || (column == m_sortColumn && order == m_sortOrder)) return;
  m_sortColumn = column;
  m_sortOrder = order;
  // Every shown list takes the new order now, the tree changed or not.
  std::vector<List*> lists;
  collectKnown(m_lists.at(nullptr).get(), lists);
  collectHeld(lists);
  for (List* list : lists) {
    if (list->total > list->rows.size() && m_tree) {
      // A window: its first rows in the new order come from the tree.
      {
        std::lock_guard lock(m_tree->mutex());
        copyWindow(list);
      }
      finishWindows({list});
      continue;
    }
    list->next = list->rows;
    for (Row& r : list->next) r.list = nullptr;
    sortRows(list->next);
  }
  for (List* list : lists) {
    auto it = m_lists.find(list->owner);
    if (it == m_lists.end() || it->second.get() != list) continue;
    sync(list);
  }
}

void LargeFileOutlineModel::collectKnown(List* list, std::vector<List*>& out) const {
  out.push_back(list);
  for (List* child : list->known) collectKnown(child, out);
}

void LargeFileOutlineModel::refresh() {
  m_stats = {};
  if (!m_tree) return;
  std::vector<List*> lists;
  collectKnown(m_lists.at(nullptr).get(), lists);
  collectHeld(lists);
  {
    // The only moment the scan and the view meet: one copy of each list the
    // view shows (of a window, the rows it needs), parents before their
    // children; none when nothing changed since the last copy.
    std::lock_guard lock(m_tree->mutex());
    if (m_tree->generation() == m_generation) return;
    m_generation = m_tree->generation();
    for (List* list : lists) copyWindow(list);
  }
  finishWindows(lists);
  for (List* list : lists) {
    auto it = m_lists.find(list->owner);
    if (it == m_lists.end() || it->second.get() != list) continue;  // its folder left the list above
    sync(list);
    ++m_stats.lists;
  }
}

void LargeFileOutlineModel::sync(List* list) {
  // The view may look at the model between the steps (and ask for more):
  // the window's size is the new one only once the rows are.
  m_syncing = true;
  syncRows(list);
  list->total = list->nextTotal;
  m_syncing = false;
}

void LargeFileOutlineModel::syncRows(List* list) {
  std::vector<Row>& rows = list->rows;
  std::vector<Row>& next = list->next;
  const QModelIndex parent = parentIndex(list);
  const int m = static_cast<int>(rows.size()), n = static_cast<int>(next.size());
  // What stayed in place at both ends needs no look-up.
  int p = 0;
  while (p < m && p < n && rows[p].node == next[p].node) ++p;
  int s = 0;
  while (s < m - p && s < n - p && rows[m - 1 - s].node == next[n - 1 - s].node) ++s;
  bool structural = p < m - s || p < n - s;

  if (structural) {
    const int oldCount = m - p - s, newCount = n - p - s;
    // Where each old middle row stands now, and which old row each new one
    // was (both relative to p; -1: none). When the old rows are still there
    // in their order (a folder filling up) one walk finds it; otherwise a
    // hash of the old rows does.
    std::vector<int32_t> oldNew(oldCount, -1), newOld(newCount, -1);
    int matched = 0;
    for (int j = 0; j < newCount && matched < oldCount; ++j)
      if (rows[p + matched].node == next[p + j].node) {
        oldNew[matched] = j;
        newOld[j] = matched++;
      }
    if (matched < oldCount) {
      std::fill(oldNew.begin(), oldNew.end(), -1);
      std::fill(newOld.begin(), newOld.end(), -1);
      size_t capacity = 16;
      while (capacity < 2 * static_cast<size_t>(oldCount)) capacity <<= 1;
      m_table.assign(capacity, Slot{nullptr, -1});
      const size_t mask = capacity - 1;
      auto slot = [&](const FileNode* key) -> Slot& {
        const size_t h = (reinterpret_cast<uintptr_t>(key) >> 4) * 0x9E3779B97F4A7C15ull;
        for (size_t i = (h >> 20) & mask;; i = (i + 1) & mask) {
          Slot& e = m_table[i];
          if (e.key == key || !e.key) return e;
        }
      };
      for (int i = 0; i < oldCount; ++i) {
        Slot& e = slot(rows[p + i].node);
        e.key = rows[p + i].node;
        e.oldIndex = i;
      }
      for (int j = 0; j < newCount; ++j) {
        const Slot& e = slot(next[p + j].node);
        if (e.key) {
          newOld[j] = e.oldIndex;
          oldNew[e.oldIndex] = j;
        }
      }
    }

    // keep[i]: old middle row i keeps its identity (moved or not); stay[i]:
    // and its place among the kept ones.
    std::vector<char> keep(oldCount), stay(oldCount);
    auto keptNew = [&](int j) { return newOld[j] >= 0 && keep[newOld[j]]; };  // j relative to p
    auto plan = [&](int& steps, uint64_t& shifted) {
      std::vector<int> seq, at;
      for (int i = 0; i < oldCount; ++i)
        if (keep[i]) {
          seq.push_back(oldNew[i]);
          at.push_back(i);
        }
      std::fill(stay.begin(), stay.end(), 0);
      if (std::is_sorted(seq.begin(), seq.end())) {
        for (int i : at) stay[i] = 1;
      } else {
        for (int k : longestIncreasing(seq)) stay[at[k]] = 1;
      }
      steps = 0;
      for (int i = 0; i < oldCount; ++i) {
        if (!keep[i] && (i == 0 || keep[i - 1])) ++steps;  // a removed run
        if (keep[i] && !stay[i]) ++steps;                  // a move
      }
      for (int j = 0; j < newCount; ++j)
        if (!keptNew(j) && (j == 0 || keptNew(j - 1))) ++steps;  // an inserted run
      shifted = static_cast<uint64_t>(steps) * static_cast<uint64_t>(std::max(m, n));
    };
    for (int i = 0; i < oldCount; ++i) keep[i] = oldNew[i] >= 0;
    int steps = 0;
    uint64_t shifted = 0;
    plan(steps, shifted);
    if (steps > kMaxSteps || shifted > kMaxShifted) {
      // Rebuild around the rows the view holds on to: those it keeps an
      // index of, and opened folders.
      std::vector<char> held(oldCount);
      for (const QModelIndex& index : persistentIndexList())
        if (index.internalPointer() == list && index.row() >= p && index.row() < m - s) held[index.row() - p] = 1;
      for (int i = 0; i < oldCount; ++i)
        if (rows[p + i].list) held[i] = 1;
      for (int i = 0; i < oldCount; ++i) keep[i] = keep[i] && held[i];
      plan(steps, shifted);
      ++m_stats.rebuilt;
    }

    // 1. Rows that go, as runs, from the back.
    for (int i = oldCount - 1; i >= 0;) {
      if (keep[i]) {
        --i;
        continue;
      }
      int first = i;
      while (first > 0 && !keep[first - 1]) --first;
      std::vector<List*> gone;
      for (int k = first; k <= i; ++k)
        if (rows[p + k].list) gone.push_back(rows[p + k].list);
      beginRemoveRows(parent, p + first, p + i);
      rows.erase(rows.begin() + p + first, rows.begin() + p + i + 1);
      for (List* g : gone) dropList(g);
      for (List* child : list->known)
        if (child->ownerRow > p + i) child->ownerRow -= i - first + 1;
      endRemoveRows();
      m_stats.removed += i - first + 1;
      i = first - 1;
    }
    auto find = [&](const FileNode* node) {
      auto it = std::find_if(rows.begin() + p, rows.end() - s, [&](const Row& r) { return r.node == node; });
      return static_cast<int>(it - rows.begin());
    };
    // 2. Moved rows, in their new order, each right behind the kept row that
    //    precedes it now.
    const FileNode* before = nullptr;  // nullptr: the unchanged front
    for (int j = 0; j < newCount; ++j) {
      if (!keptNew(j)) continue;
      const FileNode* node = next[p + j].node;
      if (!stay[newOld[j]]) {
        const int from = find(node);
        const int to = before ? find(before) + 1 : p;
        if (from != to) {
          beginMoveRows(parent, from, from, parent, to);
          if (from > to)
            std::rotate(rows.begin() + to, rows.begin() + from, rows.begin() + from + 1);
          else
            std::rotate(rows.begin() + from, rows.begin() + from + 1, rows.begin() + to);
          for (List* child : list->known) {
            int& r = child->ownerRow;
            if (r == from)
              r = from > to ? to : to - 1;
            else if (from > to && r >= to && r < from)
              ++r;
            else if (from < to && r > from && r < to)
              --r;
          }
          endMoveRows();
          ++m_stats.moved;
        }
      }
      before = node;
    }
    // 3. New rows (and those taken out for a rebuild), as runs.
    for (int j = 0; j < newCount;) {
      if (keptNew(j)) {
        ++j;
        continue;
      }
      int end = j + 1;
      while (end < newCount && !keptNew(end)) ++end;
      beginInsertRows(parent, p + j, p + end - 1);
      rows.insert(rows.begin() + p + j, next.begin() + p + j, next.begin() + p + end);
      for (List* child : list->known)
        if (child->ownerRow >= p + j) child->ownerRow += end - j;
      endInsertRows();
      m_stats.inserted += end - j;
      j = end;
    }
    bool same = static_cast<int>(rows.size()) == n;
    for (int j = 0; same && j < n; ++j) same = rows[j].node == next[j].node;
    if (!same) replaceAll(list);  // never expected; keeps the view right regardless
    placeKnown(list);
  }

  // Sizes, disclosure marks and ticks: a notice for each run of rows that
  // changed (a notice costs the view in proportion to the rows it names).
  for (int j = 0; j < n;) {
    auto differs = [&](int k) {
      const Row& row = rows[k];
      return row.size != next[k].size || row.hasKids != next[k].hasKids || row.state != next[k].state;
    };
    if (!differs(j)) {
      ++j;
      continue;
    }
    int end = j;
    for (; end < n && differs(end); ++end) {
      rows[end].size = next[end].size;
      rows[end].hasKids = next[end].hasKids;
      rows[end].state = next[end].state;
    }
    Q_EMIT dataChanged(createIndex(j, 0, list), createIndex(end - 1, ColumnCount - 1, list));
    m_stats.changed += end - j;
    j = end;
  }
  next.clear();
}

void LargeFileOutlineModel::replaceAll(List* list) {
  const QModelIndex parent = parentIndex(list);
  if (!list->rows.empty()) {
    beginRemoveRows(parent, 0, static_cast<int>(list->rows.size()) - 1);
    for (List* child : std::vector<List*>(list->known)) dropList(child);
    list->rows.clear();
    endRemoveRows();
  }
  if (!list->next.empty()) {
    beginInsertRows(parent, 0, static_cast<int>(list->next.size()) - 1);
    list->rows = list->next;
    endInsertRows();
  }
}

void LargeFileOutlineModel::dropList(List* list) {
  for (List* child : std::vector<List*>(list->known)) dropList(child);
  if (List* holder = list->holder) std::erase(holder->known, list);
  m_lists.erase(list->owner);
}

void LargeFileOutlineModel::placeKnown(List* list) {
  if (list->known.empty()) return;
  std::unordered_map<const FileNode*, List*> owners;
  for (List* child : list->known) owners.emplace(child->owner, child);
  for (size_t i = 0; i < list->rows.size() && !owners.empty(); ++i) {
    auto it = owners.find(list->rows[i].node);
    if (it == owners.end()) continue;
    it->second->ownerRow = static_cast<int>(i);
    owners.erase(it);
  }
}

}  // namespace twinsift::large
