// SPDX-License-Identifier: GPL-3.0-or-later
#include "dupscreen/SearchFolderList.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/PathText.h"
#include "widgets/DeleteKeyFilter.h"
#include "widgets/Images.h"
#include "widgets/Localized.h"
#include "widgets/PageLook.h"

namespace twinsift::dupscreen {

using widgets::localized;
using widgets::localizedFormat;

namespace {
// Keeps the folders of one search as rows of a list widget: a row carries the folder's bytes under
// kPathRole, the decoded text for display, and a check state that is the reference flag.
// addFolders writes the rows and folders() reads them back, so the paths returned do not depend on
// the decoded text. Adding, removing and clearing all end in refresh(), which derives the title,
// the visibility and the scan button's text from the row count. The two buttons only emit signals;
// asking for folders and scanning are left to whoever connects to them.
constexpr int kPathRole = Qt::UserRole + 1;  // the folder's bytes

std::string pathOf(const QListWidgetItem* item) { return item->data(kPathRole).toByteArray().toStdString(); }

// A reference folder's row shows the lock; the tool tip says what the box does.
void decorate(QListWidgetItem* item) {
  const bool reference = item->checkState() == Qt::Checked;
  const QString path = platform::decodePath(pathOf(item));
  item->setIcon(reference ? widgets::Images::icon(QStringLiteral("Lock")) : QIcon());
  item->setToolTip(reference ? localizedFormat("%@\nA reference folder: its files are never ticked nor removed.", {path})
                             : localizedFormat("%@\nTick the box to make it a reference folder.", {path}));
}
}  // namespace

SearchFolderList::SearchFolderList(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("searchFolderList"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  m_title = new QLabel(this);
  m_title->setFont(widgets::pixelFont(12, true));
  m_title->setStyleSheet(widgets::textColorSheet());
  layout->addWidget(m_title);
  m_list = new QListWidget(this);
  m_list->setObjectName(QStringLiteral("searchFolders"));
  m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  m_list->setFont(widgets::pixelFont(12));
  // At most 144 pixels high; a longer list scrolls instead of pushing the buttons down.
  m_list->setMaximumHeight(6 * 24);
  m_list->setTextElideMode(Qt::ElideMiddle);
  new widgets::DeleteKeyFilter(m_list, [this] { removeSelected(); });
  layout->addWidget(m_list);
  auto* row = new QHBoxLayout();
  row->setSpacing(8);
  m_add = new QPushButton(localized("Add Folder…"), this);
  m_add->setToolTip(localized("Add a folder to search with the others"));
  m_scan = new QPushButton(this);
  m_scan->setDefault(true);
  row->addWidget(m_add);
  row->addStretch(1);
  row->addWidget(m_scan);
  layout->addLayout(row);
  connect(m_add, &QPushButton::clicked, this, &SearchFolderList::addRequested);
  connect(m_scan, &QPushButton::clicked, this, &SearchFolderList::scanRequested);
  connect(m_list, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    const QSignalBlocker quiet(m_list);  // the icon and tip are changes too
    decorate(item);
  });
  refresh();
}

void SearchFolderList::addFolders(const std::vector<std::string>& paths) {
  // Each path is a copy, so its trailing slashes can be cut before it is compared: "/a/b//"
  // becomes "/a/b", while "/" keeps its one character.
  for (std::string path : paths) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (path.empty()) continue;
    bool listed = false;
    // Compared by bytes against every row, including those added earlier in this call, so "/a" and
    // "/a/" passed together give one row.
    for (int i = 0; i < m_list->count() && !listed; ++i) listed = pathOf(m_list->item(i)) == path;
    if (listed) continue;
    auto* item = new QListWidgetItem(platform::decodePath(path));
    item->setData(kPathRole, QByteArray::fromStdString(path));
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
    // An item outside a list emits no itemChanged, so its first icon and tool tip are set by hand
    // here.
    decorate(item);
    m_list->addItem(item);
  }
  refresh();
}

std::vector<dup::SearchFolder> SearchFolderList::folders() const {
  std::vector<dup::SearchFolder> out;
  for (int i = 0; i < m_list->count(); ++i)
    out.push_back({pathOf(m_list->item(i)), m_list->item(i)->checkState() == Qt::Checked});
  return out;
}

int SearchFolderList::count() const { return m_list->count(); }

void SearchFolderList::setReference(int row, bool reference) {
  // A row out of range gives a null item and changes nothing. A real change emits itemChanged,
  // which redraws the lock and tool tip.
  if (QListWidgetItem* item = m_list->item(row)) item->setCheckState(reference ? Qt::Checked : Qt::Unchecked);
}

void SearchFolderList::removeSelected() {
  const auto selected = m_list->selectedItems();
  // Deleting an item also takes it out of its list widget. The loop runs over a separate list of
  // pointers, so the shrinking widget does not disturb it.
  for (QListWidgetItem* item : selected) delete item;
  refresh();
}

void SearchFolderList::clear() {
  m_list->clear();
  refresh();
}

void SearchFolderList::refresh() {
  const int n = m_list->count();
  m_title->setText(localized("Folders to search (tick the lock box of a reference folder)"));
  m_title->setVisible(n > 0);
  m_list->setVisible(n > 0);
  m_scan->setVisible(n > 0);
  m_scan->setText(n == 1 ? localized("Scan 1 Folder") : localizedFormat("Scan %d Folders", {QString::number(n)}));
}

}  // namespace twinsift::dupscreen
