// SPDX-License-Identifier: GPL-3.0-or-later
#include "largefiles/FileTreeModel.h"

#include <QColor>
#include <QFile>
#include <QMimeDatabase>
#include <unordered_set>

#include "largefiles/Controller.h"
#include "util/PublicUtilities.h"

namespace twinsift::large {
namespace {
// Shows a FileTree in Qt's item views from copies of its lists, so that data() can read sizes
// without the tree's mutex. m_shown holds a copied list for the top level (key nullptr) and for
// each folder fetched so far; an index carries a node pointer, and its row refers to those copies.
// fetchMore() adds a folder's copy when a view opens it. refresh() copies the live lists again
// under the mutex, and apply() turns the differences into row, layout and data signals. Ticks only
// leave as checkBoxClicked(); the model does not store them.
QString decoded(std::string_view bytes) {
  return QFile::decodeName(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}
}  // namespace

FileTreeModel::FileTreeModel(const Controller& controller, QObject* parent)
    : QAbstractItemModel(parent), m_controller(controller) {
  // The top-level entry must exist before the first refresh(), which only updates lists already in
  // m_shown.
  m_shown.emplace(nullptr, std::make_unique<Shown>());
}

FileTreeModel::~FileTreeModel() = default;

QStringList FileTreeModel::columnIdentifiers() {
  return {QStringLiteral("CheckBox"), QStringLiteral("Name"),       QStringLiteral("Size"),
          QStringLiteral("Path"),     QStringLiteral("OpenFinder"), QStringLiteral("Pareview")};
}

// Indexes hold raw node pointers, so the views have to drop theirs when the tree is replaced. The
// reset ends with no rows; refresh() then brings them in as ordinary insertions.
void FileTreeModel::setTree(std::shared_ptr<FileTree> tree) {
  beginResetModel();
  m_tree = std::move(tree);
  m_shown.clear();
  m_shown.emplace(nullptr, std::make_unique<Shown>());
  endResetModel();
  refresh();
}

bool FileTreeModel::expandable(const FileNode* node) { return !node->children().empty() && !node->isPackage(); }

const FileTreeModel::Shown* FileTreeModel::shownOf(const FileNode* folder) const {
  auto it = m_shown.find(folder);
  return it == m_shown.end() ? nullptr : it->second.get();
}

FileNode* FileTreeModel::nodeAt(const QModelIndex& index) const {
  return index.isValid() ? static_cast<FileNode*>(index.internalPointer()) : nullptr;
}

const FileTreeModel::Row* FileTreeModel::rowAt(const QModelIndex& index) const {
  const FileNode* node = nodeAt(index);
  if (!node) return nullptr;
  const Shown* shown = shownOf(node->father());
  if (!shown || index.row() < 0 || static_cast<size_t>(index.row()) >= shown->rows.size()) return nullptr;
  return &shown->rows[static_cast<size_t>(index.row())];
}

// Works only for fetched folders, since their row is kept in Shown. That is enough for parent(): a
// child can have an index only after its folder was fetched.
QModelIndex FileTreeModel::indexFor(const FileNode* folder) const {
  if (!folder) return {};
  const Shown* shown = shownOf(folder);
  if (!shown || shown->row < 0) return {};
  return createIndex(shown->row, 0, const_cast<FileNode*>(folder));
}

QModelIndex FileTreeModel::indexOf(const FileNode* node) const {
  if (!node) return {};
  const Shown* shown = shownOf(node->father());
  if (!shown) return {};
  for (size_t i = 0; i < shown->rows.size(); ++i)
    if (shown->rows[i].node == node) return createIndex(static_cast<int>(i), 0, const_cast<FileNode*>(node));
  return {};
}

QModelIndex FileTreeModel::index(int row, int column, const QModelIndex& parent) const {
  if (column < 0 || column >= ColumnCount || row < 0 || (parent.isValid() && parent.column() != 0)) return {};
  const Shown* shown = shownOf(nodeAt(parent));
  if (!shown || static_cast<size_t>(row) >= shown->rows.size()) return {};
  return createIndex(row, column, shown->rows[static_cast<size_t>(row)].node);
}

QModelIndex FileTreeModel::parent(const QModelIndex& child) const {
  const FileNode* node = nodeAt(child);
  return node ? indexFor(node->father()) : QModelIndex();
}

int FileTreeModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid() && parent.column() != 0) return 0;
  const Shown* shown = shownOf(nodeAt(parent));
  return shown ? static_cast<int>(shown->rows.size()) : 0;
}

int FileTreeModel::columnCount(const QModelIndex&) const { return ColumnCount; }

// Answers from the copied flag, so a view can draw the arrow before the folder's contents are
// fetched.
bool FileTreeModel::hasChildren(const QModelIndex& parent) const {
  if (!parent.isValid()) return rowCount() > 0;
  if (parent.column() != 0) return false;
  const Row* row = rowAt(parent);
  return row && row->expandable;
}

// The top level is filled by refresh(), not on demand. A folder with an entry in m_shown, even an
// empty one, has nothing more to fetch.
bool FileTreeModel::canFetchMore(const QModelIndex& parent) const {
  if (!parent.isValid() || parent.column() != 0) return false;
  const Row* row = rowAt(parent);
  return row && row->expandable && !shownOf(row->node);
}

void FileTreeModel::fetchMore(const QModelIndex& parent) {
  if (!canFetchMore(parent) || !m_tree) return;
  FileNode* folder = nodeAt(parent);
  auto shown = std::make_unique<Shown>();
  shown->row = parent.row();
  {
    std::lock_guard lock(m_tree->mutex());
    shown->rows.reserve(folder->children().size());
    for (FileNode* n : folder->children()) shown->rows.push_back({n, n->size(), expandable(n)});
  }
  // The folder may have emptied since its row was copied. Qt takes no empty range (0 to -1), so
  // the entry is added without signals; a later refresh() can fill it.
  if (shown->rows.empty()) {
    m_shown.emplace(folder, std::move(shown));
    return;
  }
  beginInsertRows(parent, 0, static_cast<int>(shown->rows.size()) - 1);
  m_shown.emplace(folder, std::move(shown));
  endInsertRows();
}

// Copies the lists under one lock, so a folder and its parent come from the same moment, and
// signals only after the lock is released, so that the walkers do not wait for the views.
void FileTreeModel::refresh() {
  if (!m_tree) return;
  Fresh fresh;
  {
    std::lock_guard lock(m_tree->mutex());
    for (const auto& [folder, shown] : m_shown) {
      const auto& live = folder ? folder->children() : m_tree->nodes();
      auto& rows = fresh[folder];
      rows.reserve(live.size());
      for (FileNode* n : live) rows.push_back({n, n->size(), expandable(n)});
    }
  }
  apply(nullptr, fresh);
}

// Drops the copies of this folder and of fetched folders at any depth below it, by climbing from
// each key through father(). Needed for rows that go, whose contents no view can reach any more.
void FileTreeModel::forget(const FileNode* node) {
  for (auto it = m_shown.begin(); it != m_shown.end();) {
    bool below = false;
    for (const FileNode* n = it->first; n && !below; n = n->father()) below = n == node;
    it = below ? m_shown.erase(it) : std::next(it);
  }
}

// Brings one list up to date in steps that leave it consistent at each signal: rows gone, rows
// reordered, rows new, sizes and ticks, then the fetched folders inside. Going from A, B, C to C,
// D, A removes B, swaps A and C, then inserts D at row 1.
void FileTreeModel::apply(const FileNode* folder, Fresh& fresh) {
  Shown* shown = m_shown.at(folder).get();
  std::vector<Row>& now = fresh.at(folder);
  auto& rows = shown->rows;
  const QModelIndex parentIndex = indexFor(folder);
  // Fetched folders of this list: their rows must follow every change before
  // the views hear of it, since parent() answers from them.
  std::vector<Shown*> fetched;
  for (const auto& [node, entry] : m_shown)
    if (node && node->father() == folder) fetched.push_back(entry.get());
  // Rows shift with each step, so the fetched folders look up their row again; -1 marks one no
  // longer listed, for which indexFor() gives no index.
  const auto renumber = [&] {
    if (fetched.empty()) return;
    std::unordered_map<const FileNode*, int> at;
    for (size_t i = 0; i < rows.size(); ++i) at.emplace(rows[i].node, static_cast<int>(i));
    for (const auto& [node, entry] : m_shown)
      if (node && node->father() == folder) {
        auto it = at.find(node);
        entry->row = it == at.end() ? -1 : it->second;
      }
  };

  bool same = rows.size() == now.size();
  for (size_t i = 0; same && i < rows.size(); ++i)
    same = rows[i].node == now[i].node && rows[i].expandable == now[i].expandable;

  if (!same) {
    std::unordered_set<const FileNode*> inNow;
    inNow.reserve(now.size());
    for (const Row& r : now) inNow.insert(r.node);
    // Rows gone, in runs from the end.
    for (size_t i = rows.size(); i-- > 0;) {
      // Going from the end keeps the lower row numbers valid. For A, B, C, D with B and C gone,
      // one removal covers rows 1 to 2.
      if (inNow.count(rows[i].node)) continue;
      size_t first = i;
      while (first > 0 && !inNow.count(rows[first - 1].node)) --first;
      beginRemoveRows(parentIndex, static_cast<int>(first), static_cast<int>(i));
      for (size_t k = first; k <= i; ++k) forget(rows[k].node);
      rows.erase(rows.begin() + static_cast<long>(first), rows.begin() + static_cast<long>(i) + 1);
      // forget() may have destroyed entries that fetched points to, so it is collected again
      // before it is used.
      fetched.clear();
      for (const auto& [node, entry] : m_shown)
        if (node && node->father() == folder) fetched.push_back(entry.get());
      renumber();
      endRemoveRows();
      i = first;
    }
    // The rows that stay, in their new order.
    // (Sizes stay as shown until the data step below.)
    std::unordered_map<const FileNode*, uint64_t> inOld;
    inOld.reserve(rows.size());
    for (const Row& r : rows) inOld.emplace(r.node, r.size);
    std::vector<Row> kept;
    kept.reserve(rows.size());
    for (const Row& r : now) {
      auto it = inOld.find(r.node);
      if (it != inOld.end()) kept.push_back({r.node, it->second, r.expandable});
    }
    // A changed expandable flag counts as a move too, so that the layout signal makes views look
    // at the row again.
    bool moved = false;
    for (size_t i = 0; !moved && i < kept.size(); ++i)
      moved = kept[i].node != rows[i].node || kept[i].expandable != rows[i].expandable;
    if (moved) {
      emit layoutAboutToBeChanged({QPersistentModelIndex(parentIndex)}, QAbstractItemModel::VerticalSortHint);
      std::unordered_map<const FileNode*, int> place;
      place.reserve(kept.size());
      for (size_t i = 0; i < kept.size(); ++i) place.emplace(kept[i].node, static_cast<int>(i));
      // Views keep selections and open folders as persistent indexes, so those of this list must
      // be led to the new rows. Deeper ones keep their own row and find their parent through
      // Shown::row.
      QModelIndexList from, to;
      for (const QModelIndex& p : persistentIndexList()) {
        const FileNode* n = nodeAt(p);
        if (!n || n->father() != folder) continue;
        auto it = place.find(n);
        if (it == place.end()) continue;
        from.push_back(p);
        to.push_back(createIndex(it->second, p.column(), const_cast<FileNode*>(n)));
      }
      rows.swap(kept);
      renumber();
      changePersistentIndexList(from, to);
      emit layoutChanged({QPersistentModelIndex(parentIndex)}, QAbstractItemModel::VerticalSortHint);
    }
    // New rows, in runs at their places.
    for (size_t j = 0; j < now.size();) {
      // Rows before j already match now. From A, C to A, B, C, row 0 is passed and B goes in at
      // row 1.
      if (j < rows.size() && rows[j].node == now[j].node) {
        ++j;
        continue;
      }
      // The kept rows are in their final order, so a mismatch at j means now[j] is new and the run
      // has at least one row.
      size_t k = j;
      while (k < now.size() && !inOld.count(now[k].node)) ++k;
      beginInsertRows(parentIndex, static_cast<int>(j), static_cast<int>(k) - 1);
      rows.insert(rows.begin() + static_cast<long>(j), now.begin() + static_cast<long>(j),
                  now.begin() + static_cast<long>(k));
      renumber();
      endInsertRows();
      j = k;
    }
  }
  // Sizes, and the check boxes (ticks change on the main thread between refreshes).
  if (!rows.empty()) {
    // One signal spans the first to the last changed size: changes in rows 2 and 7 announce 2 to
    // 7.
    long first = -1, last = -1;
    for (size_t i = 0; i < rows.size(); ++i)
      if (rows[i].size != now[i].size) {
        rows[i].size = now[i].size;
        if (first < 0) first = static_cast<long>(i);
        last = static_cast<long>(i);
      }
    if (first >= 0) emit dataChanged(index(static_cast<int>(first), Size, parentIndex),
                                     index(static_cast<int>(last), Size, parentIndex));
    // Row holds no check state, so the whole column is announced each time.
    emit dataChanged(index(0, CheckBox, parentIndex), index(static_cast<int>(rows.size()) - 1, CheckBox, parentIndex),
                     {Qt::CheckStateRole});
  }
  // Then the fetched folders of this list.
  for (size_t i = 0; i < rows.size(); ++i) {
    auto it = m_shown.find(rows[i].node);
    if (it == m_shown.end()) continue;
    // Set before the nested apply(), which builds its parent index from it.
    it->second->row = static_cast<int>(i);
    // A folder fetched while this refresh ran is up to date already.
    if (fresh.count(rows[i].node)) apply(rows[i].node, fresh);
  }
}

// Matching by extension alone avoids opening the files. Icons are cached per type name, so a list
// of many photos of one type looks its icon up once.
QIcon FileTreeModel::iconFor(const FileNode* node) const {
  static const QMimeDatabase mimes;
  const QMimeType type = node->isDirectory()
                             ? mimes.mimeTypeForName(QStringLiteral("inode/directory"))
                             : mimes.mimeTypeForFile(decoded(node->name()), QMimeDatabase::MatchExtension);
  auto it = m_icons.find(type.name());
  if (it != m_icons.end()) return *it;
  const QIcon icon = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
  m_icons.insert(type.name(), icon);
  return icon;
}

// Sizes come from the copied row, the rest from node fields that the walkers leave alone, so no
// lock is taken.
QVariant FileTreeModel::data(const QModelIndex& index, int role) const {
  const Row* row = rowAt(index);
  if (!row) return {};
  const FileNode* node = row->node;
  switch (index.column()) {
    case CheckBox:
      // No value means no check box: protected items cannot be ticked.
      if (role == Qt::CheckStateRole && !m_controller.isSystemFile(node))
        return node->state() == FileNode::kChecked ? Qt::Checked
               : node->state() == FileNode::kMixed ? Qt::PartiallyChecked
                                                   : Qt::Unchecked;
      break;
    case Name:
      if (role == Qt::DisplayRole) return decoded(node->name());
      if (role == Qt::DecorationRole) return iconFor(node);
      if (role == Qt::ForegroundRole) return QColor(38, 52, 76);
      break;
    case Size:
      if (role == Qt::DisplayRole) return QString::fromStdString(util::PublicUtilities::byteToSizeWithByte(row->size));
      if (role == RawSizeRole) return QVariant::fromValue<qulonglong>(row->size);
      if (role == Qt::ForegroundRole) return QColor(79, 79, 98);
      if (role == Qt::TextAlignmentRole) return QVariant(Qt::AlignRight | Qt::AlignVCenter);
      break;
    case Path:
      if (role == Qt::DisplayRole || role == Qt::ToolTipRole) return decoded(node->path());
      if (role == Qt::ForegroundRole) return QColor(79, 79, 98);
      break;
    case OpenFinder:
      if (role == Qt::DecorationRole) return QIcon(QStringLiteral(":/images/locate.svg"));
      if (role == Qt::ToolTipRole) return tr("Show in the file manager");
      break;
    case Pareview:
      if (node->isDirectory()) break;
      if (role == Qt::DecorationRole) return QIcon(QStringLiteral(":/images/preview.svg"));
      if (role == Qt::ToolTipRole) return tr("Preview");
      break;
    default:
      break;
  }
  // Lets callers ask for the raw size in a column other than Size.
  if (role == RawSizeRole) return QVariant::fromValue<qulonglong>(row->size);
  return {};
}

QVariant FileTreeModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    case Name:
      return tr("Name");
    case Size:
      return tr("Size");
    case Path:
      return tr("Path");
    default:
      return {};
  }
}

Qt::ItemFlags FileTreeModel::flags(const QModelIndex& index) const {
  const Row* row = rowAt(index);
  if (!row) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (index.column() == CheckBox && !m_controller.isSystemFile(row->node)) f |= Qt::ItemIsUserCheckable;
  return f;
}

}  // namespace twinsift::large

namespace twinsift::large {

// The value given is ignored and no state is changed here; the click is passed on as a signal, and
// the next apply() announces the check boxes again.
bool FileTreeModel::setData(const QModelIndex& index, const QVariant&, int role) {
  const Row* row = rowAt(index);
  if (!row || index.column() != CheckBox || role != Qt::CheckStateRole || m_controller.isSystemFile(row->node))
    return false;
  emit checkBoxClicked(row->node);
  return true;
}

}  // namespace twinsift::large
