// SPDX-License-Identifier: GPL-3.0-or-later
#include "largefiles/ListFileViewController.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLocale>
#include <QPlainTextEdit>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

#include "largefiles/Controller.h"
#include "largefiles/FileTree.h"
#include "largefiles/LargeFileMap.h"
#include "largefiles/LargeFileOutlineModel.h"
#include "largefiles/ListFileViewControllerDelagate.h"
#include "largefiles/OVProgressView.h"
#include "largefiles/ProgressWindowController.h"
#include "largefiles/TreemapView.h"
#include "platform/PathText.h"
#include "platform/SystemLog.h"
#include "platform/Workspace.h"
#include "ui_ListFileViewController.h"
#include "util/PublicUtilities.h"
#include "widgets/AnimationHoverImageView.h"
#include "widgets/Images.h"
#include "widgets/Localized.h"
#include "widgets/NewOutlineView.h"
#include "widgets/PageLook.h"
#include "widgets/TCImageButton.h"
#include "widgets/TextImageButton.h"

namespace twinsift::large {

using widgets::localized;
using widgets::localizedFormat;
using Model = LargeFileOutlineModel;

namespace {

// The rows of the outline: check boxes and the two buttons drawn from their
// images, centred; names with their icons; sizes and paths in grey.
class LargeFileItemDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  // The size of the chosen folder as the outline shows it: what the top
  // rows' shares are parts of.
  void setTopTotal(uint64_t total) { m_topTotal = total; }

  // Splits by column: Share is drawn by hand, the box and button columns are a centred image, and
  // what is left goes through the base class with an adjusted option.
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const int column = index.column();
    if (column == Model::Share) {
      paintShare(p, option, index);
      return;
    }
    if (column == Model::CheckBox || column == Model::OpenFinder || column == Model::Pareview) {
      const QString image = index.data(Model::ImageRole).toString();
      // No image name means the row offers no box or button here, so the cell stays blank.
      if (image.isEmpty()) return;
      const qreal side = column == Model::CheckBox ? 16 : 24;
      // Centres the image in the cell: a 16 px box in the 40 px check box column starts 12 px in,
      // a 24 px button in a 44 px column 10 px in.
      const QRectF box(option.rect.x() + (option.rect.width() - side) / 2.0,
                       option.rect.y() + (option.rect.height() - side) / 2.0, side, side);
      widgets::Images::draw(*p, image, box);
      return;
    }
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    // Without these two flags the style draws neither a selection highlight nor a focus frame
    // behind the text cells, so they match the image and share cells, which paint none.
    opt.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
    // A path loses its middle when the column is narrow, so both its start and the file name at
    // its end stay readable; other texts lose their end.
    opt.textElideMode = column == Model::Path ? Qt::ElideMiddle : Qt::ElideRight;
    opt.backgroundBrush = Qt::NoBrush;
    QStyledItemDelegate::paint(p, opt, QModelIndex());  // the options hold everything
  }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    // One fixed height whatever the font or icon asks for; the width still comes from the base
    // class.
    s.setHeight(34);
    return s;
  }

 private:
  // A row's part of its folder's size: a bar and the percentage.
  void paintShare(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // The cast holds because loadView() sets the outline's model directly. A proxy model put
    // between them would make this pointer wrong.
    const auto* model = static_cast<const Model*>(index.model());
    const QModelIndex parent = index.parent();
    // A child is measured against the size its parent row shows, a top row against m_topTotal. A
    // row of 250 bytes in a folder showing 1000 gives a share of 0.25.
    const uint64_t whole = parent.isValid() ? model->shownSize(parent) : m_topTotal;
    // Leaves the cell empty for a zero whole and keeps the division below from dividing by zero.
    if (!whole) return;
    // Capped at 1 so that the bar cannot run past its track if a row shows more than its whole.
    const double share = std::min(1.0, static_cast<double>(model->shownSize(index)) / static_cast<double>(whole));
    const QRectF cell = QRectF(option.rect).adjusted(6, 0, -6, 0);
    // Keeps 46 px at the right for the percentage. In the 112 px column the cell is 100 px after
    // its margins, so the track gets 54 px; a column too narrow for both gets a track of zero
    // width.
    const QRectF track(cell.x(), cell.center().y() - 3, std::max(0.0, cell.width() - 46), 6);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(Qt::NoPen);
    p->setBrush(QColor(218, 223, 255));
    p->drawRoundedRect(track, 3, 3);
    // A share of zero gets no fill at all, because the minimum width below would make it look like
    // a small one.
    if (share > 0) {
      p->setBrush(QColor(100, 119, 255));
      // At least 3 px wide, so a tiny share stays visible: 1 % of a 54 px track would be about
      // half a pixel.
      p->drawRoundedRect(QRectF(track.x(), track.y(), std::max(3.0, track.width() * share), track.height()), 3, 3);
    }
    p->setPen(QColor(79, 79, 98));
    p->setFont(option.font);
    // Shares under a tenth get one decimal, the others none: 0.034 reads "3.4%", 0.256 reads
    // "26%". The choice is made before rounding, so 0.0996 reads "10.0%".
    p->drawText(QRectF(track.right(), cell.y(), cell.right() - track.right(), cell.height()),
                Qt::AlignRight | Qt::AlignVCenter, QString::number(share * 100.0, 'f', share < 0.1 ? 1 : 0) + '%');
    p->restore();
  }

  // Set through refreshShares() after the model's lists were refreshed. While it is 0, the top
  // rows show no bar.
  uint64_t m_topTotal = 0;
};

}  // namespace

// setupUi() builds both pages below m_root, then they are taken out of it. loadView() runs last
// because it wires up those widgets and the model.
ListFileViewController::ListFileViewController(const QString& nibName, QObject* parent)
    : QObject(parent),
      m_controller(Controller::getController()),
      m_root(std::make_unique<QWidget>()),
      m_ui(std::make_unique<Ui::ListFileViewController>()),
      m_model(std::make_unique<LargeFileOutlineModel>()) {
  Q_UNUSED(nibName);
  m_ui->setupUi(m_root.get());
  // The pages live on their own: the main window puts one at a time into
  // its content area.
  m_aLoadView.reset(m_ui->aLoadView);
  m_listView.reset(m_ui->listView);
  // Without a parent the pages are no longer children of m_root, which would otherwise delete them
  // along with itself although m_aLoadView and m_listView hold them.
  m_aLoadView->setParent(nullptr);
  m_listView->setParent(nullptr);
  loadView();
}

ListFileViewController::~ListFileViewController() {
  // The controller is obtained from getController() and not owned here, so its delegate is cleared
  // only if it is still this object, not one that was set later.
  if (m_controller.delegate() == this) m_controller.setDelegate(nullptr);
  // The view lets go of the model before the members holding the two are destroyed.
  m_ui->outlineView->setModel(nullptr);
}

// Runs once, from the constructor. It sets up the start page, the outline with its header, the
// list page's bars and the controller, in that order; the select-all box comes last and sits on
// the header made ready before.
void ListFileViewController::loadView() {
  using widgets::pixelFont;
  const QString textColor = widgets::textColorSheet();

  // Start page.
  auto* hover = m_ui->animationHoverImageView;
  hover->setNormalImage(QStringLiteral("addbg"));
  hover->setHoverImage(QStringLiteral("addbg_hover"));
  hover->setPressImage(QStringLiteral("addbg_press"));
  connect(hover, &widgets::AnimationHoverImageView::clicked, this, &ListFileViewController::selectFileButtonAction);
  // Dragging something over the page highlights the same image that a click uses.
  connect(m_ui->dragView, &widgets::DragView::dragHoverChanged, hover,
          &widgets::AnimationHoverImageView::setHighlighted);
  auto* choose = m_ui->selectFileButton;
  widgets::setUpStartPage(m_ui->hintLabel, m_ui->subLabel,
                          localized("See what takes the space in a folder, largest first."), choose);
  connect(choose, &QAbstractButton::clicked, this, &ListFileViewController::selectFileButtonAction);

  // The outline.
  auto* outline = m_ui->outlineView;
  // Must come before the header setup and the selection connection below: the header has no
  // sections until a model gives it columns, and setModel() creates a new selection model.
  outline->setModel(m_model.get());
  m_itemDelegate = new LargeFileItemDelegate(outline);
  outline->setItemDelegate(m_itemDelegate);
  // Puts the indentation and the opening arrows in the Name column; by default they would be in
  // the first one, which holds the check boxes.
  outline->setTreePosition(Model::Name);
  QHeaderView* header = outline->header();
  header->setStretchLastSection(false);
  header->setSectionResizeMode(Model::CheckBox, QHeaderView::Fixed);
  header->resizeSection(Model::CheckBox, 40);
  // Name takes whatever width the other columns leave, so the list fills the view.
  header->setSectionResizeMode(Model::Name, QHeaderView::Stretch);
  header->setSectionResizeMode(Model::Size, QHeaderView::Fixed);
  header->resizeSection(Model::Size, 112);
  header->setSectionResizeMode(Model::Date, QHeaderView::Fixed);
  header->resizeSection(Model::Date, 128);
  header->setSectionResizeMode(Model::Path, QHeaderView::Interactive);
  header->resizeSection(Model::Path, 196);
  header->setSectionResizeMode(Model::OpenFinder, QHeaderView::Fixed);
  header->resizeSection(Model::OpenFinder, 44);
  header->setSectionResizeMode(Model::Pareview, QHeaderView::Fixed);
  header->resizeSection(Model::Pareview, 44);
  // The share of the folder, next to the size.
  header->setSectionResizeMode(Model::Share, QHeaderView::Fixed);
  header->resizeSection(Model::Share, 112);
  // Moves the column on screen only: Share goes from visual place 7 to 3, right after Size at 2,
  // and Date shifts to 4. Its logical number stays, so index.column() still equals Model::Share
  // everywhere.
  header->moveSection(header->visualIndex(Model::Share), header->visualIndex(Model::Size) + 1);
  // The same test guards outlineViewSetObjectValue(), so a row whose box is hidden also refuses a
  // tick there.
  m_model->setIsSystemFile([this](const FileNode* node) { return m_controller.isSystemFile(node); });
  // A click on a column's title sorts by it, a second one the other way; a
  // new column starts with the largest, newest or A first. The check box and
  // button columns have nothing to sort by and keep the order as it is.
  header->setSortIndicatorShown(true);
  // Set before sorting is enabled, because setSortingEnabled() sorts at once by the current
  // indicator. The first order is thus size, largest first, as in the model's own defaults.
  header->setSortIndicator(Model::Size, Qt::DescendingOrder);
  outline->setSortingEnabled(true);
  // The header moves its arrow to any clicked title, while the model ignores a column it cannot
  // sort. Putting the arrow back emits this signal again, but with a sortable column, so it ends
  // there.
  connect(header, &QHeaderView::sortIndicatorChanged, this, [this, header](int section, Qt::SortOrder) {
    if (!Model::isSortable(section)) header->setSortIndicator(m_model->sortColumn(), m_model->sortOrder());
  });
  // The check box column: a click or Space; the other cells: a click.
  connect(outline, &widgets::NewOutlineView::checkBoxClicked, this,
          [this](const QModelIndex& index) { outlineViewSetObjectValue(index.siblingAtColumn(Model::CheckBox)); });
  // Clicks in the check box column are left out because checkBoxClicked already reports them;
  // handling both would tick and untick the box in one click.
  connect(outline, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
    if (index.column() != Model::CheckBox) outlineViewSetObjectValue(index);
  });
  connect(outline, &QTreeView::expanded, this, &ListFileViewController::outlineViewItemDidExpand);
  connect(outline, &QTreeView::collapsed, this, &ListFileViewController::outlineViewItemDidCollapse);
  // Belongs to the selection model made by setModel() above. Setting another model would bring a
  // new one without this connection.
  connect(outline->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current) { outlineViewSelectRow(current); });
  m_ui->outlineCard->setStyleSheet(
      QStringLiteral("#outlineCard { background: white; border: 1px solid rgb(231, 234, 242); border-radius: 8px; }"));
  // The map of the space below (or beside) the outline.
  m_map = new LargeFileMap(*this, m_ui->listLayout, m_ui->outlineCard);
  // The title's folder count comes from the map, so the title is written again whenever a map is
  // ready.
  connect(m_map->view(), &TreemapView::mapReady, this, &ListFileViewController::showTotal);

  // The list page's bars.
  m_ui->titleLabel->setFont(pixelFont(13, true));
  m_ui->titleLabel->setStyleSheet(textColor);
  m_ui->progressLabel->setFont(pixelFont(13, true));
  m_ui->progressLabel->setStyleSheet(QStringLiteral("color: rgb(100, 119, 255); background: transparent;"));
  m_ui->progressLabel->hide();

  auto* back = m_ui->backHomeButton;
  back->setImageFromFileNormalName("btn_back", "btn_back_press", "btn_back_hover", "btn_back_disable");
  back->setButtonEnabled(true);
  back->setToolTip(localized("Back"));
  connect(back, &QAbstractButton::clicked, this, &ListFileViewController::backButtonAction);

  auto* stop = m_ui->stopScanButton;
  stop->setImageFromFileNormalName("btn_sec", "btn_sec_press", "btn_sec_hover", "btn_sec_disable");
  stop->setTextWithName(localized("Stop"));
  stop->setButtonEnabled(true);
  stop->hide();
  connect(stop, &QAbstractButton::clicked, this, &ListFileViewController::stopScanButtonAction);

  auto* remove = m_ui->deleteButton;
  remove->setImageFromFileNormalName("btn_pri", "btn_pri_press", "btn_pri_hover", "btn_pri_disable");
  remove->setTextWithName(localized("Delete"));
  // Stays disabled until refreshDeleteButton() sees a select-all state other than 0.
  remove->setButtonEnabled(false);
  connect(remove, &QAbstractButton::clicked, this, &ListFileViewController::deleteFiles);

  // Delete (or Backspace) on the list asks to remove the ticked items.
  for (const QKeySequence& key : {QKeySequence(Qt::Key_Delete), QKeySequence(Qt::Key_Backspace)}) {
    // Attached to the list page with a context that includes its children, so the keys work
    // wherever the focus is on that page but not on the start page.
    auto* shortcut = new QShortcut(key, m_listView.get());
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(shortcut, &QShortcut::activated, this, [this] {
      // The shortcut does not pass through the button, so it has to ask for itself whether
      // deleting is enabled.
      if (m_ui->deleteButton->buttonEnabled()) deleteFiles();
    });
  }

  m_ui->dragView->setDelegate(this);
  m_controller.setDelegate(this);
  m_controller.setRevealer([](const std::string& path) { platform::Workspace::selectFile(path, "Finder"); });
  // One core stays for the window while the walkers run.
  m_controller.setScanThreads(std::clamp(std::thread::hardware_concurrency(), 2u, 17u) - 1);

  // The select-all box in the outline's header, over the check boxes.
  m_selectAllButton = new widgets::HeaderCheckBox(header->viewport());
  // Placed by hand at (12, 5), the second value rounded down from 5.5. The 40 is the width given
  // to the check box section above; change both together or the box leaves its column.
  m_selectAllButton->setGeometry((40 - 16) / 2, (27 - 16) / 2, 16, 16);
  m_selectAllButton->setImage(QStringLiteral("option_no"));
  m_selectAllButton->setToolTip(localized("Select all"));
  connect(m_selectAllButton, &QAbstractButton::clicked, this, &ListFileViewController::setAllSelectOrNoSelect);
  // 1 stands for everything ticked, 0 for nothing; any other value is shown as the mixed image.
  m_selectAllButSt = 0;
}

// This and the accessors below hand out plain pointers; the pages and widgets stay owned by this
// object.
QWidget* ListFileViewController::aLoadView() const { return m_aLoadView.get(); }
QWidget* ListFileViewController::listView() const { return m_listView.get(); }
widgets::NewOutlineView* ListFileViewController::outlineView() const { return m_ui->outlineView; }
widgets::TextImageButton* ListFileViewController::stopScanButton() const { return m_ui->stopScanButton; }
widgets::TextImageButton* ListFileViewController::deleteButton() const { return m_ui->deleteButton; }
widgets::TCImageButton* ListFileViewController::backHomeButton() const { return m_ui->backHomeButton; }
widgets::TCImageButton* ListFileViewController::selectFileButton() const { return m_ui->selectFileButton; }
QLabel* ListFileViewController::progressLabel() const { return m_ui->progressLabel; }
QLabel* ListFileViewController::titleLabel() const { return m_ui->titleLabel; }
widgets::DragView* ListFileViewController::dragView() const { return m_ui->dragView; }
widgets::AnimationHoverImageView* ListFileViewController::animationHoverImageView() const {
  return m_ui->animationHoverImageView;
}

// --- start page ----------------------------------------------------------

void ListFileViewController::selectFileButtonAction() {
  // Opened without blocking: the method returns at once and the choice arrives in the lambda.
  // Cancelling emits no fileSelected, so the current state stays.
  auto* panel = new QFileDialog(m_mainWindow, localized("Choose a path to search"));
  panel->setAttribute(Qt::WA_DeleteOnClose);
  panel->setFileMode(QFileDialog::Directory);
  panel->setOption(QFileDialog::ShowDirsOnly, true);
  panel->setLabelText(QFileDialog::Accept, localized("Choose"));
  panel->setWindowModality(Qt::WindowModal);
  connect(panel, &QFileDialog::fileSelected, this, [this](const QString& folder) {
    if (folder.isEmpty()) return;
    // The order matters: this creates the tree, and showDetailPage() then starts the timer whose
    // refreshes read it.
    getRootNodeListWithPath(platform::encodePath(folder));
    showDetailPage();
  });
  panel->open();
}

void ListFileViewController::viewDragAction(const std::string& path) {
  // A dropped path takes the same two steps as a chosen folder.
  getRootNodeListWithPath(path);
  showDetailPage();
}

// --- scan ------------------------------------------------------------------

void ListFileViewController::getRootNodeListWithPath(const std::string& path) {
  // Each scan gets a tree of its own, shared with the model, the map and the controller. Comparing
  // this pointer later tells whether a result or a waiting timer still belongs to the scan on
  // show.
  m_rootNodeArr = std::make_shared<FileTree>();
  m_model->setTree(m_rootNodeArr);
  m_map->view()->setTree(m_rootNodeArr);
  m_chosenPath = path;
  // Clears what a failed scan before this one left behind: the flag that blocks ticking and
  // deleting, the message in the outline and the hidden select-all box.
  m_rootFailed = false;
  m_ui->outlineView->setEmptyText(QString());
  m_selectAllButton->show();
  // The new tree has no files yet, so the title shows just the folder. m_chosenPath has to be set
  // by now.
  showTotal();
  // A progress view left from a scan still on show is reused as it is.
  if (!m_progressView) {
    m_ui->progressLabel->setText(QStringLiteral("0%"));
    m_ui->progressLabel->show();
    m_progressView = new OVProgressView(QRect(QPoint(0, 0), m_ui->progressSlot->size()), m_ui->progressSlot);
    // removeProgressView() deletes the bar but not the slot's layout. A widget can have one layout
    // only, so a later scan takes the existing one.
    auto* layout = m_ui->progressSlot->layout() ? m_ui->progressSlot->layout() : new QVBoxLayout(m_ui->progressSlot);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_progressView);
    m_progressView->changeProgressValue(0);
    m_progressView->show();
  }
  // Handed over last, when the model, the map and the title already refer to the new tree.
  m_controller.eumeAllRootFileNodeWithRootArr(m_rootNodeArr, path);
}

void ListFileViewController::showDetailPage() {
  // While this is set, ticking, select-all and deleting are refused.
  m_isScan = true;
  m_ui->stopScanButton->setButtonEnabled(true);
  m_ui->stopScanButton->show();
  // Replaces, and so destroys, the timer of an earlier scan. The first timeout comes after two
  // seconds, so even a very short scan is picked up by this timer only then.
  m_sortTimer = std::make_unique<QTimer>();
  m_sortTimer->setInterval(2000);
  connect(m_sortTimer.get(), &QTimer::timeout, this, &ListFileViewController::reloadTreeList);
  m_sortTimer->start();
  if (m_detagate) m_detagate->showDetailPage();
}

void ListFileViewController::reloadTreeList() {
  // The progress and the end are read before the lists are copied, so that
  // a scan seen at 100 % (or ended) is shown complete.
  const float p = m_isScan ? m_controller.getProgress() : 0.0f;
  // The controller's tree must be the one on show; otherwise the end of another scan would be
  // taken for the end of this one.
  const bool ended = m_isScan && m_controller.isScanFinished() && m_controller.aRootArr() == m_rootNodeArr;
  m_model->refresh();
  // Has to follow the model's refresh, since the total is added up from the sizes the rows now
  // show.
  refreshShares();
  m_map->view()->refresh(m_isScan);
  showTotal();
  // Ticks change only while no scan runs; they are read as the rows paint.
  if (!m_isScan) m_ui->outlineView->viewport()->update();
  // What follows concerns a running scan; after one, a call here just brings the views up to date.
  if (!m_isScan) return;
  m_ui->stopScanButton->setButtonEnabled(true);
  m_ui->stopScanButton->show();
  if (m_progressView) {
    m_ui->progressLabel->setText(QString::asprintf("%.1f%%", p));
    m_progressView->changeProgressValue(p);
    platform::NSLog("-----::%f", p);
  }
  // Either sign is enough: a scan that has finished is ended here even if its progress value
  // stayed below 100.
  if (p >= 100 || ended) scanEnded();
}

// Puts the page into its resting state, then decides between the finished list, a note that the
// folder is empty and an error that takes the list away.
void ListFileViewController::scanEnded() {
  removeProgressView();
  m_isScan = false;
  m_ui->stopScanButton->hide();
  m_sortTimer.reset();
  int error = 0;
  bool empty = false;
  if (m_rootNodeArr) {
    // Held just long enough to copy two values; the texts and widgets are handled without the
    // lock.
    std::lock_guard lock(m_rootNodeArr->mutex());
    error = m_rootNodeArr->rootError();
    empty = m_rootNodeArr->empty();
  }
  QString text;
  // These three codes mean the path itself is gone. Another error, such as EACCES, shows the
  // system's own text. An error is tested before emptiness, because an unreadable folder may also
  // have an empty tree.
  if (error == ENOENT || error == ENOTDIR || error == ESTALE) {
    text = localized("The folder no longer exists");
  } else if (error) {
    text = localizedFormat("The folder cannot be read: %@", {QString::fromLocal8Bit(std::strerror(error))});
  } else if (empty) {
    text = localized("This folder is empty.");
  }
  m_rootFailed = error != 0;
  if (m_rootFailed) {
    // What was found is not where the list would say: nothing to tick.
    m_model->setTree(nullptr);
    m_map->view()->setTree(nullptr);
    m_selectAllButton->hide();
    // Also disables Delete, through refreshDeleteButton().
    changeSelectAllButtonState(0);
    platform::NSLog("%s: %s", m_chosenPath.c_str(), text.toUtf8().constData());
  }
  m_ui->outlineView->setEmptyText(text);
  // The map of the whole scan, at once.
  m_map->view()->refresh(false);
  showTotal();
}

// Empty during a scan, whatever text the outline holds.
QString ListFileViewController::stateText() const { return m_isScan ? QString() : m_ui->outlineView->emptyText(); }

void ListFileViewController::showTotal() {
  const QString folder = platform::decodePath(m_chosenPath);
  m_ui->titleLabel->setToolTip(folder);
  uint64_t files = 0, bytes = 0;
  // After a failed scan the counts stay 0, so the title falls back to the folder alone. The lock
  // makes both numbers come from the same moment.
  if (m_rootNodeArr && !m_rootFailed) {
    std::lock_guard lock(m_rootNodeArr->mutex());
    files = m_rootNodeArr->fileCount();
    bytes = m_rootNodeArr->totalSize();
  }
  if (!files) {
    m_ui->titleLabel->setText(folder);
    return;
  }
  const QString size = QString::fromStdString(util::PublicUtilities::byteToSizeWithByte(bytes));
  // The folders as the map counted them last.
  const uint64_t folders = m_map->folderCount();
  // Built in two steps, the second wrapping the first: folder F of size S with 3 files and 2
  // folders gives "F — S in 3 files", then " and 2 folders" is added. With no folders counted, the
  // first part stands alone.
  QString text = files == 1 ? localizedFormat("%@ — %@ in 1 file", {folder, size})
                            : localizedFormat("%@ — %@ in %@ files", {folder, size, QLocale().toString(qulonglong(files))});
  if (folders == 1) text = localizedFormat("%@ and 1 folder", {text});
  if (folders > 1) text = localizedFormat("%@ and %@ folders", {text, QLocale().toString(qulonglong(folders))});
  m_ui->titleLabel->setText(text);
}

void ListFileViewController::removeProgressView() {
  // Callers need not know whether a scan is running; without a bar there is nothing to do.
  if (!m_progressView) return;
  m_ui->progressLabel->hide();
  delete m_progressView;
  // The null pointer is what makes the next scan build a new bar.
  m_progressView = nullptr;
}

void ListFileViewController::stopScanButtonAction() {
  m_ui->stopScanButton->setButtonEnabled(false);
  // Dropped before the scan is stopped, so no further timeout can run reloadTreeList() and handle
  // the stop as a normal end.
  m_sortTimer.reset();
  m_controller.stopScan();
  // From here on ticking and deleting are possible again, even while the last walkers finish.
  m_isScan = false;
  removeProgressView();
  m_ui->stopScanButton->hide();
  m_model->refresh();
  showTotal();
  // Polls until the walkers are done, because the refresh above may have missed their last
  // entries.
  waitForStoppedScan();
}

void ListFileViewController::waitForStoppedScan() {
  // The walkers end after the entries they are reading: show those too
  // once they are done.
  if (m_controller.isScanFinished()) {
    m_model->refresh();
    refreshShares();
    m_map->view()->refresh(false);
    showTotal();
    return;
  }
  // Held weakly so that waiting does not keep an abandoned tree in memory.
  const std::weak_ptr<FileTree> tree = m_rootNodeArr;
  // Tries again every 100 ms as long as the same tree is on show. After Back both pointers can be
  // null and would compare equal, so the second test is needed to end the polling.
  QTimer::singleShot(100, this, [this, tree] {
    if (tree.lock() == m_rootNodeArr && m_rootNodeArr) waitForStoppedScan();
  });
}

void ListFileViewController::backButtonAction() {
  // Resets the header box and disables Delete, so the next folder does not start with the ticks of
  // this one.
  changeSelectAllButtonState(0);
  removeProgressView();
  if (m_isScan) m_controller.stopScan();
  m_isScan = false;
  m_sortTimer.reset();
  m_ui->stopScanButton->hide();
  // Once this is null, a pending waitForStoppedScan() gives up and a delayed doRemoveAction()
  // returns at once.
  m_rootNodeArr.reset();
  m_model->setTree(nullptr);
  m_map->view()->setTree(nullptr);
  m_ui->outlineView->setEmptyText(QString());
  m_rootFailed = false;
  m_selectedRow = -1;
  m_ui->outlineView->setRowNum(QModelIndex());
  // Told last, when the scan state, the tree and the selection are already cleared.
  if (m_detagate) m_detagate->listFileBackButtonAction();
}

// --- outline ---------------------------------------------------------------

void ListFileViewController::outlineViewSetObjectValue(const QModelIndex& index) {
  // Invalid indexes and rows without a node end here.
  FileNode* node = m_model->nodeAt(index);
  if (!node) return;
  switch (index.column()) {
    case Model::CheckBox: {
      // Ticks are refused while a scan runs, and for items whose box the model hides.
      if (m_isScan || m_controller.isSystemFile(node)) return;
      // Anything but checked becomes checked, so a click on a mixed folder ticks it fully and the
      // next one clears it.
      const bool state = node->state() != FileNode::kChecked;
      node->setState(state ? FileNode::kChecked : FileNode::kUnchecked);
      // A closed folder keeps the tick to itself; outlineViewItemDidExpand() passes it on once the
      // folder opens. The parents are updated in either case, after the node and its children.
      if (node->isExpand()) m_controller.changeSelectWithNode(node, state);
      m_controller.changeFatherNodeSelectStateWithFileNode(node, state);
      break;
    }
    case Model::OpenFinder:
      m_controller.openFileWithFileNode(node);
      break;
    case Model::Pareview:
      // Folders have no preview.
      if (!node->isDirectory() && m_detagate) m_detagate->pereviewFileWithFileNodePath(node->path());
      break;
    default:
      break;
  }
}

void ListFileViewController::refreshShares() {
  // The delegate's class is local to this file, so the member has a more general type; the cast is
  // right because loadView() creates exactly this class.
  static_cast<LargeFileItemDelegate*>(m_itemDelegate)->setTopTotal(m_model->shownTopTotal());
}

void ListFileViewController::outlineViewSelectRow(const QModelIndex& index) {
  // The row counts within its own parent, so rows in different folders can share a number; -1
  // means none.
  m_selectedRow = index.isValid() ? index.row() : -1;
  m_ui->outlineView->setRowNum(index);
}

void ListFileViewController::outlineViewItemDidExpand(const QModelIndex& index) {
  // Forgets the row kept by outlineViewSelectRow(), as collapsing does too; the next change of the
  // current row sets it again.
  m_selectedRow = -1;
  m_ui->outlineView->setRowNum(QModelIndex());
  FileNode* node = m_model->nodeAt(index);
  if (!node) return;
  // Must be recorded, because ticking reads this flag to decide whether to reach the children. A
  // mixed folder passes nothing down below: its children already differ and would lose their own
  // ticks.
  node->setIsExpand(true);
  // The folder's tick now reaches its children.
  if (node->state() != FileNode::kMixed) m_controller.changeSelectWithNode(node, node->state() == FileNode::kChecked);
}

void ListFileViewController::outlineViewItemDidCollapse(const QModelIndex& index) {
  m_selectedRow = -1;
  m_ui->outlineView->setRowNum(QModelIndex());
  // Just the flag changes; the children keep their ticks for the next opening.
  if (FileNode* node = m_model->nodeAt(index)) node->setIsExpand(false);
}

// --- header box ------------------------------------------------------------

void ListFileViewController::setAllSelectOrNoSelect() {
  // The click is refused, and the image is set again from the stored state so that the box keeps
  // showing the truth.
  if (m_isScan || m_rootFailed) {
    m_selectAllButton->setImage(m_selectAllButSt == 1 ? QStringLiteral("option_yes")
                                : m_selectAllButSt == 0 ? QStringLiteral("option_no")
                                                        : QStringLiteral("option_a"));
    return;
  }
  // Both none and mixed lead to all ticked; only a fully ticked list is cleared.
  if (m_selectAllButSt != 1) {
    m_selectAllButton->setImage(QStringLiteral("option_yes"));
    m_controller.selectAllFileNode(true);
  } else {
    m_selectAllButton->setImage(QStringLiteral("option_no"));
    m_controller.selectAllFileNode(false);
  }
  // This method does not write m_selectAllButSt itself; that happens in
  // changeSelectAllButtonState(), and the button follows the value held at this point.
  refreshDeleteButton();
}

// Sets state, image and Delete button together, which keeps the three in step.
void ListFileViewController::changeSelectAllButtonState(int32_t state) {
  m_selectAllButSt = state;
  m_selectAllButton->setImage(state == 1   ? QStringLiteral("option_yes")
                              : state == 0 ? QStringLiteral("option_no")
                                           : QStringLiteral("option_a"));
  refreshDeleteButton();
}

// A mixed state counts as well: one ticked item is enough to delete.
void ListFileViewController::refreshDeleteButton() { m_ui->deleteButton->setButtonEnabled(m_selectAllButSt != 0); }

// --- removal ---------------------------------------------------------------

void ListFileViewController::deleteFiles() {
  // Besides the scan and failure checks, this keeps a second press of the key from opening another
  // question over the first.
  if (m_isScan || m_rootFailed || (m_alert && m_alert->isVisible())) return;
  auto* box = new QMessageBox(m_mainWindow);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setIcon(QMessageBox::Warning);
  box->setWindowTitle(localized("Twinsift"));
  box->setText(localized("Are you sure you want to delete all your selected files?"));
  box->setInformativeText(QStringLiteral(" "));
  QPushButton* sure = box->addButton(localized("Sure"), QMessageBox::AcceptRole);
  box->addButton(localized("Cancel"), QMessageBox::RejectRole);
  box->setDefaultButton(sure);
  box->setWindowModality(Qt::WindowModal);
  // Compares the button itself, so Cancel, Escape and closing the box all count as no.
  connect(box, &QMessageBox::finished, this, [this, box, sure] { alertEnded(box->clickedButton() == sure); });
  m_alert = box;
  // Returns at once; the answer comes through alertEnded().
  box->open();
}

void ListFileViewController::alertEnded(bool sure) {
  if (!sure) return;
  // The removal starts half a second after the answer. Back can be pressed in that time, which is
  // why doRemoveAction() checks the tree again.
  QTimer::singleShot(500, this, &ListFileViewController::doRemoveAction);
}

void ListFileViewController::doRemoveAction() {
  if (!m_rootNodeArr) return;
  // Comes before the progress window is made, because isRemoving() then tells whether a window is
  // needed at all.
  m_controller.deleteFilesWithDic(m_rootNodeArr);
  m_progress.reset();
  // Nothing that may be removed is ticked (only protected items): there is
  // no run to wait for, and a window that nothing would close stays away.
  if (!m_controller.isRemoving()) {
    m_controller.selectAllFileNode(false);
    return;
  }
  m_progress = std::make_unique<ProgressWindowController>(QStringLiteral("ProgressWindowController"), m_mainWindow);
  m_progress->setDelegate(this);
  m_progress->showModal();
}

void ListFileViewController::changeProgressWithPoint(int32_t percent, const std::string& path) {
  // Progress can be reported while no window exists, such as before doRemoveAction() has made it;
  // such a report is dropped.
  if (m_progress) m_progress->changeProgressValue(percent, path);
}

void ListFileViewController::stopRemove() { m_controller.stopRemove(); }

void ListFileViewController::removalDidEnd(const std::vector<Stayed>& stayed) {
  // The tree lost what went: the title's total follows.
  showTotal();
  // No sheet when everything went. Otherwise the list is copied into the delayed call below, since
  // the reference may no longer be valid when that runs.
  if (stayed.empty()) return;
  // After the progress window's modal run has ended.
  QTimer::singleShot(0, this, [this, stayed] { showStayed(stayed); });
}

void ListFileViewController::showStayed(const std::vector<Stayed>& stayed) {
  // One sheet at a time: a new result replaces the one still open.
  if (m_stayedSheet) m_stayedSheet->close();
  auto* sheet = new QDialog(m_mainWindow);
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  sheet->setWindowTitle(localized("Twinsift"));
  sheet->setWindowModality(Qt::WindowModal);
  sheet->resize(560, 300);
  auto* layout = new QVBoxLayout(sheet);
  auto* title = new QLabel(stayed.size() == 1
                               ? localized("1 item could not be removed")
                               : localizedFormat("%d items could not be removed", {QString::number(stayed.size())}),
                           sheet);
  title->setFont(widgets::pixelFont(14, true));
  layout->addWidget(title);
  layout->addWidget(new QLabel(localized("These items are still there:"), sheet));
  // One line for each item, its path and the reason, in the form that Copy puts on the clipboard.
  QString lines;
  for (const Stayed& s : stayed)
    lines += platform::decodePath(s.path) + QStringLiteral(": ") + QString::fromStdString(s.reason) + QLatin1Char('\n');
  auto* list = new QPlainTextEdit(lines, sheet);
  list->setReadOnly(true);
  list->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  list->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  layout->addWidget(list, 1);
  auto* buttons = new QDialogButtonBox(sheet);
  // The action role leaves the sheet open after copying; OK accepts and closes it.
  QPushButton* copy = buttons->addButton(localized("Copy"), QDialogButtonBox::ActionRole);
  QPushButton* ok = buttons->addButton(localized("OK"), QDialogButtonBox::AcceptRole);
  ok->setDefault(true);
  connect(copy, &QPushButton::clicked, list, [list] { QApplication::clipboard()->setText(list->toPlainText()); });
  connect(buttons, &QDialogButtonBox::accepted, sheet, &QDialog::accept);
  layout->addWidget(buttons);
  m_stayedSheet = sheet;
  m_stayedList = list;
  sheet->open();
}

QString ListFileViewController::stayedText() const {
  // Empty when no sheet is up.
  return m_stayedSheet && m_stayedList ? m_stayedList->toPlainText() : QString();
}

}  // namespace twinsift::large
