// SPDX-License-Identifier: GPL-3.0-or-later
#include "largefiles/LargeFileMap.h"

#include <QBoxLayout>
#include <QByteArray>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QSplitter>
#include <QToolButton>
#include <mutex>
#include <vector>

#include "largefiles/Controller.h"
#include "largefiles/FileNode.h"
#include "largefiles/FileTree.h"
#include "largefiles/LargeFileOutlineModel.h"
#include "largefiles/ListFileViewController.h"
#include "largefiles/TreemapView.h"
#include "platform/PathText.h"
#include "platform/UserDefaults.h"
#include "settings/DefaultsKeys.h"
#include "widgets/ElidingLabel.h"
#include "widgets/Localized.h"
#include "widgets/NewOutlineView.h"
#include "widgets/PageLook.h"

namespace twinsift::large {

using widgets::localized;
using Model = LargeFileOutlineModel;

namespace {
// A function rather than a constant, so the text is looked up again each time a label needs it.
const QString kHint() { return localized("Double-click a folder to show it alone; Backspace goes back up."); }
}  // namespace

LargeFileMap::LargeFileMap(ListFileViewController& screen, QBoxLayout* pageLayout, QWidget* outlineCard)
    : QObject(&screen), m_screen(screen) {
  // The card's place is read before the splitter goes in, because the insertion pushes the card
  // one place back. A card that is not in the layout gives -1, and the splitter is then appended
  // at the end.
  const int at = pageLayout->indexOf(outlineCard);
  m_splitter = new QSplitter(Qt::Horizontal);
  m_splitter->setChildrenCollapsible(false);
  m_splitter->setHandleWidth(8);
  m_splitter->setObjectName(QStringLiteral("mapSplitter"));
  pageLayout->insertWidget(at, m_splitter, 1);
  // This only takes the card out of the layout. The widget lives on and gets the splitter as its
  // parent in the next step.
  pageLayout->removeWidget(outlineCard);
  m_splitter->addWidget(outlineCard);

  m_pane = new QWidget;
  m_pane->setObjectName(QStringLiteral("mapPane"));
  m_pane->setStyleSheet(QStringLiteral(
      "#mapPane { background: white; border: 1px solid rgb(231, 234, 242); border-radius: 8px; }"));
  auto* column = new QVBoxLayout(m_pane);
  column->setContentsMargins(8, 6, 8, 6);
  column->setSpacing(4);
  // The stretch and the orientation button are the two permanent items at the end of this row;
  // rebuildCrumbs() counts on exactly two and inserts its buttons in front of them.
  m_crumbRow = new QHBoxLayout;
  m_crumbRow->setSpacing(0);
  m_crumbRow->addStretch(1);
  m_orientation = new QToolButton;
  m_orientation->setAutoRaise(true);
  m_orientation->setFont(widgets::pixelFont(11));
  connect(m_orientation, &QToolButton::clicked, this, [this] { setBelow(!isBelow()); });
  m_crumbRow->addWidget(m_orientation);
  column->addLayout(m_crumbRow);
  m_view = new TreemapView;
  column->addWidget(m_view, 1);
  m_status = new widgets::ElidingLabel(kHint());
  m_status->setFont(widgets::pixelFont(11));
  m_status->setStyleSheet(QStringLiteral("color: rgb(79, 79, 98); background: transparent;"));
  column->addWidget(m_status);
  m_splitter->addWidget(m_pane);

  auto& defaults = platform::UserDefaults::standardUserDefaults();
  // A missing key means below; only a stored false puts the map beside the list. showBelow() is
  // used here because setBelow() would write the settings back before the saved sizes were read.
  showBelow(!defaults.objectForKey(settings::keys::kLargeFileMapBelow) ||
            defaults.boolForKey(settings::keys::kLargeFileMapBelow));
  // Base64 text of QSplitter's own state. When it is empty or rejected, the sizes 600 and 400 act
  // as weights: a splitter with 1000 pixels to share gives the list about 600, one with 1500 about
  // 900.
  const std::string state = defaults.stringForKey(settings::keys::kLargeFileMapSplitter);
  // The list keeps the larger part until the user moves the handle.
  if (state.empty() || !m_splitter->restoreState(QByteArray::fromBase64(QByteArray::fromStdString(state))))
    m_splitter->setSizes({600, 400});
  connect(m_splitter, &QSplitter::splitterMoved, this, [this] { saveLayout(); });

  auto* outline = screen.outlineView();
  // The selection comes back through currentChanged below, and that is what frames the clicked
  // item in the map.
  connect(m_view, &TreemapView::clicked, this, [this](FileNode* node) { selectInOutline(node); });
  // Bound to the selection model the outline has now, so the outline must have its model before
  // this object is built; setting another model would replace the selection model and end this
  // link.
  connect(outline->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current) { m_view->setCurrentNode(m_screen.model()->nodeAt(current)); });
  connect(m_view, &TreemapView::hovered, this,
          [this](const QString& text) { m_status->setText(text.isEmpty() ? kHint() : text); });
  connect(m_view, &TreemapView::zoomChanged, this, &LargeFileMap::rebuildCrumbs);
  connect(m_view, &TreemapView::mapReady, this, &LargeFileMap::rebuildCrumbs);  // the chosen folder is named by now
  connect(m_view, &TreemapView::contextMenuRequested, this, &LargeFileMap::showMenu);
  rebuildCrumbs();
}

LargeFileMap::~LargeFileMap() = default;

QString LargeFileMap::statusText() const { return m_status->text(); }

uint64_t LargeFileMap::folderCount() const {
  const auto* map = m_view->rendered();
  // The last map drawn may still belong to the tree shown before; its count is not reported for
  // the new one.
  return map && map->snapshot->tree() == m_view->tree() ? map->snapshot->folders() : 0;
}

bool LargeFileMap::isBelow() const { return m_splitter->orientation() == Qt::Vertical; }

void LargeFileMap::setBelow(bool below) {
  showBelow(below);
  // Changing the orientation does not emit splitterMoved, so the new layout has to be saved here.
  saveLayout();
}

void LargeFileMap::showBelow(bool below) {
  m_splitter->setOrientation(below ? Qt::Vertical : Qt::Horizontal);
  // The button names the layout a click leads to, not the present one.
  m_orientation->setText(below ? localized("Map Beside the List") : localized("Map Below the List"));
}

void LargeFileMap::saveLayout() const {
  auto& defaults = platform::UserDefaults::standardUserDefaults();
  // Both keys are written together, because the splitter state holds the orientation too and the
  // two must agree when they are loaded.
  defaults.setBool(settings::keys::kLargeFileMapBelow, isBelow());
  defaults.setString(settings::keys::kLargeFileMapSplitter, m_splitter->saveState().toBase64().toStdString());
}

QList<QToolButton*> LargeFileMap::crumbs() const {
  QList<QToolButton*> out;
  for (int i = 0; i < m_crumbRow->count(); ++i)
    if (auto* b = qobject_cast<QToolButton*>(m_crumbRow->itemAt(i)->widget()); b && b != m_orientation) out << b;
  return out;
}

void LargeFileMap::rebuildCrumbs() {
  // Everything in front of the stretch goes.
  while (m_crumbRow->count() > 2) {
    QLayoutItem* item = m_crumbRow->takeAt(0);
    delete item->widget();
    delete item;
  }
  const auto& tree = m_view->tree();
  if (!tree) return;
  std::string rootPath;
  {
    // Held just long enough to copy the path; the buttons are built from the copy after the lock
    // is released.
    std::lock_guard lock(tree->mutex());
    rootPath = std::string(tree->rootPath());
  }
  // Innermost folder first. With c shown inside a/b, the chain is c, b, a, nullptr, and the loop
  // below walks it backwards to give root, a, b, c. With no zoom it holds only nullptr, which
  // makes one bold button.
  std::vector<const FileNode*> chain;
  for (const FileNode* n = m_view->zoomRoot(); n; n = n->father()) chain.push_back(n);
  chain.push_back(nullptr);  // the chosen folder
  int at = 0;
  for (size_t k = chain.size(); k-- > 0;) {
    const FileNode* folder = chain[k];
    // The insert position also tells whether a button already stands in front, so the first one
    // gets no separator.
    if (at) {
      auto* gap = new QLabel(QStringLiteral("›"));
      gap->setStyleSheet(QStringLiteral("color: rgb(140, 146, 160); background: transparent;"));
      m_crumbRow->insertWidget(at++, gap);
    }
    auto* button = new QToolButton;
    button->setAutoRaise(true);
    button->setFont(widgets::pixelFont(12, k == 0));  // the folder shown
    button->setText(folder ? platform::decodePath(std::string(folder->name()))
                           : platform::decodePath(rootPath));
    connect(button, &QToolButton::clicked, m_view, [view = m_view, folder] { view->zoomIn(folder); });
    m_crumbRow->insertWidget(at++, button);
  }
}

// Walks down from the top-level ancestor and stops at the first level the model does not list. The
// deepest row reached is still selected, but the result is false: for a/b/c with b unlisted, a
// becomes current. A null node leaves the selection alone.
bool LargeFileMap::selectInOutline(const FileNode* node) {
  Model* model = m_screen.model();
  auto* outline = m_screen.outlineView();
  std::vector<const FileNode*> chain;
  for (const FileNode* n = node; n; n = n->father()) chain.push_back(n);
  QModelIndex index;
  // Open the folders from the top down, so that the model lists each level.
  for (size_t k = chain.size(); k-- > 0;) {
    const QModelIndex here = model->indexOf(chain[k]);
    if (!here.isValid()) break;
    index = here;
    // Only the ancestors are opened; the node itself stays as it is, even when it is a folder.
    if (k > 0) {
      outline->expand(here);
      // Called for its effect: it makes the model build this folder's list if it has none yet, and
      // indexOf() finds the next node only in a list that exists.
      model->rowCount(here);
    }
  }
  if (!index.isValid()) return false;
  outline->setCurrentIndex(index);
  outline->scrollTo(index);
  return model->nodeAt(index) == node;
}

void LargeFileMap::showMenu(FileNode* node, const QPoint& globalPos) {
  auto* menu = new QMenu(m_view);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  QAction* reveal = menu->addAction(localized("Show in the File Manager"));
  connect(reveal, &QAction::triggered, this, [node] { Controller::getController().openFileWithFileNode(node); });
  // A partly ticked folder is not kChecked, so it is offered "Tick". The wording and the enabled
  // state are fixed when the menu opens.
  QAction* tick = menu->addAction(node->state() == FileNode::kChecked ? localized("Untick") : localized("Tick"));
  tick->setEnabled(!m_screen.isScan() && !Controller::getController().isSystemFile(node));
  connect(tick, &QAction::triggered, this, [this, node] {
    // Ticking goes through the node's row in the outline, so nothing is ticked when that row
    // cannot be reached. The index is then asked for again, in the check box column.
    if (!selectInOutline(node)) return;
    m_screen.outlineViewSetObjectValue(m_screen.model()->indexOf(node, Model::CheckBox));
  });
  // Offered only where zooming would change the view: the node has contents and is not the folder
  // already shown.
  if (m_view->hasContents(node) && node != m_view->zoomRoot()) {
    menu->addSeparator();
    connect(menu->addAction(localized("Show This Folder Alone")), &QAction::triggered, m_view,
            [view = m_view, node] { view->zoomIn(node); });
  }
  // Returns at once; the actions run later, which is why the lambdas hold the node by value.
  menu->popup(globalPos);
}

}  // namespace twinsift::large
