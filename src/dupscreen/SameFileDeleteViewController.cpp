// SPDX-License-Identifier: GPL-3.0-or-later
// The Duplicate File Finder screen: its construction, the set-up of its three
// pages, and the start page (the folder chooser, a dropped folder, the page
// changes). The scan is in SameFileDeleteViewControllerScan.cpp, the results
// page in SameFileDeleteViewControllerResults.cpp, the removal in
// SameFileDeleteViewControllerRemoval.cpp.
#include "dupscreen/SameFileDeleteViewController.h"

#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QAbstractItemView>
#include <QLayout>
#include <QPushButton>
#include <QTreeView>
#include <QUrl>

#include "BuildConfig.h"
#include "dupscreen/Animation.h"
#include "dupscreen/CategoryRows.h"
#include "dupscreen/DuplicateOutlineDelegate.h"
#include "dupscreen/DuplicateOutlineModel.h"
#include "dupscreen/DuplicationLeftCell.h"
#include "dupscreen/SameFileDeleteViewControllerDelegate.h"
#include "dupscreen/SearchFolderList.h"
#include "dupscreen/TSPCircularProgressIndicator.h"
#include "dupscreen/WorkerThreadRunner.h"
#include "dupscreen/WorkspaceIconProvider.h"
#include "platform/PathText.h"
#include "platform/Workspace.h"
#include "ui_SameFileDeleteViewController.h"
#include "widgets/AnimationHoverImageView.h"
#include "widgets/ImageView.h"
#include "widgets/Images.h"
#include "widgets/Localized.h"
#include "widgets/NewOutlineView.h"
#include "widgets/PageLook.h"
#include "widgets/TCImageButton.h"
#include "widgets/TextImageButton.h"

namespace twinsift::dupscreen {

using dup::SimpleTreeNode;
using widgets::AnimationHoverImageView;
using widgets::DragView;
using widgets::HeaderCheckBox;
using widgets::localized;
using widgets::localizedFormat;
using widgets::NewOutlineView;
using widgets::TextImageButton;
using Node = std::shared_ptr<SimpleTreeNode>;

// The order matters. The pages must leave m_holder before it is deleted, since a widget deletes
// its children with it. awakeFromNib() must run before loadView(), which connects to the selection
// model that the outline gets together with its model.
SameFileDeleteViewController::SameFileDeleteViewController(const QString& nibName, QObject* parent)
    : QObject(parent), m_ui(std::make_unique<Ui::SameFileDeleteViewController>()) {
  Q_UNUSED(nibName);  // the one interface file of this screen
  // initWithNibName:bundle:
  auto& nc = platform::NotificationCenter::defaultCenter();
  // Both callbacks capture this unguarded and are registered under it, so the destructor takes the
  // observer out before anything else is torn down.
  nc.addObserver(this, "refViewBgColor", [this](const platform::Notification& n) { refViewBgColor(n); });
  nc.addObserver(this, "changeLockState", [this](const platform::Notification&) { changeLockState(); });
  m_iconProvider = std::make_shared<WorkspaceIconProvider>();
  // Only the period of the poll is set here, 100 ms. The timer is not started during set-up.
  m_newTimer.setInterval(100);
  connect(&m_newTimer, &QTimer::timeout, this, &SameFileDeleteViewController::getPathForSreachDuplicate);

  m_holder = new QWidget();
  m_ui->setupUi(m_holder);
  // The pages leave the interface file's root; the main window shows them.
  for (QWidget* page : {m_ui->fristView, m_ui->progressageView, m_ui->detailView}) {
    // A page without a parent counts as a window of its own, so it is hidden and stays so until
    // the main window takes it in. The pointers in m_ui remain valid after the move.
    page->hide();
    page->setParent(nullptr);
  }
  // m_holder is a QPointer and turns null with this delete. Whatever is still below the root goes
  // too, so a widget that is needed later must sit inside one of the three pages.
  delete m_holder.data();
  awakeFromNib();
  loadView();
}

// Work that can call back into this object ends first, then the model is emptied, and the pages go
// last. The members are destroyed only after this body, so they can still be used throughout it.
SameFileDeleteViewController::~SameFileDeleteViewController() {
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  stopRemovalForDestruction();
  // Stop every search still running and wait for it: its object and this
  // screen must outlive it.
  if (m_duplicateOpt) m_duplicateOpt->stopSearch();
  m_twDuplicateSearch.reset();
  m_retiredSearches.clear();
  m_endedSearches.clear();
  // The QPointer is null when the sheet has already gone, so a sheet that was closed earlier is
  // not deleted twice.
  if (m_alert) delete m_alert.data();
  // The model is a child object, which the QObject base deletes only after the members, the trees
  // among them, are gone. It therefore lets go of its tree while that still exists.
  m_model->setTreeData(nullptr);
  // The pages were cut loose from the interface file's root, so the controller deletes them
  // itself. Deleting a widget also takes it out of the parent that shows it at that moment.
  for (QWidget* page : {static_cast<QWidget*>(m_ui->fristView), static_cast<QWidget*>(m_ui->progressageView),
                        static_cast<QWidget*>(m_ui->detailView)})
    delete page;
}

QWidget* SameFileDeleteViewController::fristView() const { return m_ui->fristView; }
QWidget* SameFileDeleteViewController::progressageView() const { return m_ui->progressageView; }
QWidget* SameFileDeleteViewController::detailView() const { return m_ui->detailView; }
NewOutlineView* SameFileDeleteViewController::outline() const { return m_ui->outline; }
QLabel* SameFileDeleteViewController::titleLabel() const { return m_ui->titleLabel; }
QLabel* SameFileDeleteViewController::scanPathLabel() const { return m_ui->scanPathLabel; }
QLabel* SameFileDeleteViewController::nameTextStr() const { return m_ui->nameTextStr; }
widgets::ImageView* SameFileDeleteViewController::imageView() const { return m_ui->imageView; }
QWidget* SameFileDeleteViewController::loadPathView() const { return m_ui->loadPathView; }
TSPCircularProgressIndicator* SameFileDeleteViewController::progress() const { return m_ui->progress; }
Animation* SameFileDeleteViewController::animation() const { return m_ui->animation; }
TextImageButton* SameFileDeleteViewController::stopBtn() const { return m_ui->stopBtn; }
TextImageButton* SameFileDeleteViewController::stopScanBtn() const { return m_ui->stopScanBtn; }
widgets::TCImageButton* SameFileDeleteViewController::pathChoseBtn() const { return m_ui->pathChoseBtn; }
widgets::TCImageButton* SameFileDeleteViewController::backButton() const { return m_ui->backButton; }
widgets::TCImageButton* SameFileDeleteViewController::openBtn() const { return m_ui->openBtn; }
widgets::TCImageButton* SameFileDeleteViewController::RevealFinder() const { return m_ui->RevealFinder; }
QWidget* SameFileDeleteViewController::btnBgView() const { return m_ui->btnBgView; }
QWidget* SameFileDeleteViewController::bottomBgView() const { return m_ui->bottomBgView; }
QWidget* SameFileDeleteViewController::leftView() const { return m_ui->leftView; }
QPushButton* SameFileDeleteViewController::searchBtn() const { return m_ui->searchBtn; }
QPushButton* SameFileDeleteViewController::trashBtn() const { return m_ui->trashBtn; }
DragView* SameFileDeleteViewController::dragView() const { return m_ui->dragView; }
AnimationHoverImageView* SameFileDeleteViewController::animationHoverImageView() const {
  return m_ui->animationHoverImageView;
}

// ---------------------------------------------------------------------------
// Set-up

void SameFileDeleteViewController::awakeFromNib() {
  auto* hover = m_ui->animationHoverImageView;
  hover->setNormalImage(QStringLiteral("addbg"));
  hover->setPressImage(QStringLiteral("addbg_press"));
  hover->setHoverImage(QStringLiteral("addbg_hover"));
  m_model = new DuplicateOutlineModel(this);
  // Setting a model gives the view a new selection model. loadView() connects to that one, so a
  // later setModel() on the outline would silently lose the row handling unless the connection is
  // made again.
  m_ui->outline->setModel(m_model);
  DuplicateOutlineDelegate::setUpOutline(m_ui->outline);
  headerView();
}

void SameFileDeleteViewController::headerView() {
  // The select-all box sits over the check box column of the header.
  m_button = new HeaderCheckBox(m_ui->outline->header());
  // The box is a child of the header and lies outside any layout, at x 27 to 42 and y 6 to 21. It
  // does not follow a change of the column widths or the header height, so these numbers must be
  // adapted by hand.
  m_button->setGeometry(27, 6, 15, 15);
  m_button->setImage(QStringLiteral("option_no"));
  m_button->setToolTip(localized("All"));
  // Qt emits clicked for a user's click but not for setChecked(). The box can thus be brought in
  // step with the ticks from code without ticking or clearing every group again.
  connect(m_button, &QAbstractButton::clicked, this, [this](bool on) { setAllSelectOrNoSelect(on); });
}

// Dresses the widgets of the interface file, adds those made in code, connects them and sets the
// starting state. It must run once only, because a second run would double the connections and the
// added widgets.
void SameFileDeleteViewController::loadView() {
  using widgets::TCImageButton;
  using widgets::pixelFont;
  const QString textColor = widgets::textColorSheet();
  const QString mutedColor = widgets::mutedColorSheet();

  // Start page.
  auto* choose = m_ui->pathChoseBtn;
  widgets::setUpStartPage(m_ui->hintLabel, m_ui->subLabel,
                          localized("Find identical files in a folder and free the space they take."), choose);
  choose->setToolTip(localized("Select scan path"));
  connect(choose, &QAbstractButton::clicked, this, &SameFileDeleteViewController::clickScanBtn);
  connect(m_ui->animationHoverImageView, &AnimationHoverImageView::clicked, this,
          &SameFileDeleteViewController::clickScanBtn);
  // While folders are dragged over the drop target, the picture is highlighted through this direct
  // connection; the controller takes no part in it.
  connect(m_ui->dragView, &DragView::dragHoverChanged, m_ui->animationHoverImageView,
          &AnimationHoverImageView::setHighlighted);
  m_ui->logoButton->setFlat(true);
  m_ui->logoButton->setIcon(widgets::Images::icon(QStringLiteral("logo")));
  m_ui->logoButton->setIconSize(QSize(16, 16));
  m_ui->logoButton->setCursor(Qt::PointingHandCursor);
  m_ui->logoButton->setToolTip(QString::fromUtf8(build::kHomeUrl));
  // The maker's logo with the home page's host, as a quiet footer link.
  m_ui->logoButton->setText(QUrl(QString::fromUtf8(build::kHomeUrl)).host());
  m_ui->logoButton->setFont(pixelFont(12));
  // The width can grow with the host name up to 400 pixels, while the equal minimum and maximum
  // fix the height at 28.
  m_ui->logoButton->setMinimumSize(0, 28);
  m_ui->logoButton->setMaximumSize(400, 28);
  m_ui->logoButton->setStyleSheet(QStringLiteral(
      "QPushButton { border: none; background: transparent; color: rgb(138, 147, 168); padding: 0 4px; }"
      "QPushButton:hover { color: rgb(100, 119, 255); }"));
  connect(m_ui->logoButton, &QAbstractButton::clicked, this, &SameFileDeleteViewController::openHttpOfOrvant);
  // A build without a home page shows no link to one.
  m_ui->logoButton->setVisible(*build::kHomeUrl != '\0');
  // Several folders in one search, below the drop target.
  m_folderList = new SearchFolderList(m_ui->dragView);
  m_folderList->setMaximumWidth(560);
  // Inserting at the index of startBottom puts the list directly above it. If startBottom were no
  // direct item of this layout, indexOf() would give -1 and the list would be appended at the end.
  m_ui->dragLayout->insertWidget(m_ui->dragLayout->indexOf(m_ui->startBottom), m_folderList, 0, Qt::AlignHCenter);
  connect(m_folderList, &SearchFolderList::addRequested, this, &SameFileDeleteViewController::clickAddFolders);
  connect(m_folderList, &SearchFolderList::scanRequested, this, &SameFileDeleteViewController::scanFolderList);

  // Progress page.
  m_ui->scanPathLabel->setFont(pixelFont(15, true));
  m_ui->scanPathLabel->setStyleSheet(textColor);
  m_ui->nameTextStr->setFont(pixelFont(12));
  m_ui->nameTextStr->setStyleSheet(mutedColor);
  // Plain text keeps a file or folder name that looks like markup from being rendered as rich
  // text, which a QLabel would otherwise detect by itself.
  m_ui->nameTextStr->setTextFormat(Qt::PlainText);
  m_ui->progress->setThickness(12);
  m_ui->progress->setDoubleValue(0);
  m_ui->progress->setProgressText(localizedFormat("%.0f%%", {QStringLiteral("0")}));
  m_ui->animation->setTarget([this] { getPrograss(); });

  // The seven category rows.
  auto* area = m_ui->categoryArea;
  // Row i starts at y = 10 + 28 * i, so row 0 is at 10 and row 6 at 178, ending at 206. The index
  // is the row number, not the category code: Videos is row 2 but code 3, and Music is row 3 but
  // code 2.
  for (int i = 0; i < kCategoryRows; ++i) {
    auto* row = new DuplicationLeftCell(QRect(0, 10 + 28 * i, 200, 28), QString::fromLatin1(kRows[i].image),
                                        localized(kRows[i].title), QStringLiteral("0.00K"), i, area);
    // The cells are added in row order, so the position in m_allViewArr is the row number. Code
    // that looks up a row by index depends on this.
    m_allViewArr.push_back(row);
  }

  auto* back = m_ui->backButton;
  back->setImageFromFileNormalName("btn_back", "btn_back_press", "btn_back_hover", "btn_back_disable");
  back->setButtonEnabled(true);
  connect(back, &QAbstractButton::clicked, this, &SameFileDeleteViewController::backButtonAction);

  auto* stopScan = m_ui->stopScanBtn;
  stopScan->setImageFromFileNormalName("btn_sec", "btn_sec_press", "btn_sec_hover", "btn_sec_disable");
  stopScan->setButtonEnabled(true);
  stopScan->setTextWithName(localized("Stop"));
  stopScan->setToolTip(localized("Stop Scan"));
  connect(stopScan, &QAbstractButton::clicked, this, &SameFileDeleteViewController::stopScanBtnClicked);

  auto* reveal = m_ui->RevealFinder;
  reveal->setButtonEnabled(true);
  reveal->setImageFromFileNormalName("locate", "locate_press", "locate_hover", "locate_disable");
  reveal->setToolTip(localized("Reveal selected file in finder"));
  connect(reveal, &QAbstractButton::clicked, this, &SameFileDeleteViewController::RevealInFinderBtnClicked);

  auto* open = m_ui->openBtn;
  open->setButtonEnabled(true);
  open->setImageFromFileNormalName("preview", "preview_press", "preview_hover", "preview_disable");
  open->setToolTip(localized("Open selected file"));
  connect(open, &QAbstractButton::clicked, this, &SameFileDeleteViewController::openFinderBtnClicked);

  // Despite its name, stopBtn is the "Remove" button of the results page. stopScanBtn ends a scan
  // and m_stopRemoveBtn ends a removal. It starts disabled because nothing is ticked yet.
  auto* remove = m_ui->stopBtn;
  remove->show();
  remove->setButtonEnabled(false);
  remove->setImageFromFileNormalName("btn_sec", "btn_sec_press", "btn_sec_hover", "btn_sec_disable");
  remove->setTextWithName(localized("Remove"));
  remove->setToolTip(localized("Remove selected file"));
  connect(remove, &QAbstractButton::clicked, this, &SameFileDeleteViewController::removeBtnClicked);

  m_ui->searchBtn->setToolTip(localized("Scan"));
  // The button stays hidden but connected. The start page begins its scans by calling
  // searchBtnClicked() directly, from scanChosenFolder() and scanFolderList().
  m_ui->searchBtn->hide();
  connect(m_ui->searchBtn, &QAbstractButton::clicked, this, &SameFileDeleteViewController::searchBtnClicked);

  // Paths are kept as encoded strings for the file system and decoded only for display. The home
  // folder is the first value of m_searchPath, so the folder chooser opens there until another
  // folder has been picked.
  const std::string home = platform::encodePath(QDir::homePath());
  m_ui->titleLabel->setText(platform::decodePath(home));
  m_ui->titleLabel->setFont(pixelFont(13));
  m_ui->titleLabel->setStyleSheet(textColor);
  m_ui->titleLabel->setTextFormat(Qt::PlainText);
  m_searchPath = home;

  m_stopRemoveBtn = new TextImageButton(m_ui->bottomBgView);
  // Takes the size of the "Remove" button but at least 110 by 34, each side on its own: 90 by 30
  // becomes 110 by 34, and 140 by 30 becomes 140 by 34.
  m_stopRemoveBtn->setFixedSize(m_ui->stopBtn->size().expandedTo(QSize(110, 34)));
  m_stopRemoveBtn->setImageFromFileNormalName("btn_pri", "btn_pri_press", "btn_pri_hover", "btn_pri_disable");
  m_stopRemoveBtn->setTextWithName(localized("Stop"));
  connect(m_stopRemoveBtn, &QAbstractButton::clicked, this, &SameFileDeleteViewController::stopRemoveBtnClicked);
  // A hidden widget takes no room in a layout, so the bar looks the same until a removal shows
  // this button.
  m_stopRemoveBtn->hide();
  m_ui->bottomBgView->layout()->addWidget(m_stopRemoveBtn);

  m_ui->trashBtn->setFlat(true);
  m_ui->trashBtn->setIcon(widgets::Images::icon(QStringLiteral("trash")));
  m_ui->trashBtn->setIconSize(QSize(24, 24));
  // The bin gets no click handler here and serves as a picture, so it is also kept out of the
  // keyboard focus order.
  m_ui->trashBtn->setFocusPolicy(Qt::NoFocus);
  m_ui->trashBtn->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
  // Beside the bin: what the last removal freed and what stayed.
  m_removalSummary = new QLabel(m_ui->bottomBgView);
  m_removalSummary->setObjectName(QStringLiteral("removalSummary"));
  m_removalSummary->setFont(pixelFont(12));
  m_removalSummary->setStyleSheet(mutedColor);
  m_removalSummary->setTextFormat(Qt::PlainText);
  // Only a box layout can insert at a position, hence the cast. With another kind of layout the
  // label would stay a child of the bar but would not be placed by it.
  if (auto* bottom = qobject_cast<QBoxLayout*>(m_ui->bottomBgView->layout()))
    bottom->insertWidget(bottom->indexOf(m_ui->trashBtn) + 1, m_removalSummary);

  // Panels.
  m_ui->leftView->setStyleSheet(
      QStringLiteral("#leftView { background: white; border: none; border-right: 1px solid rgb(231, 234, 242); }"));
  // The selector with the object name limits the border and background to this panel. Without it
  // the rules would pass on to the widgets inside.
  m_ui->outlineCard->setStyleSheet(
      QStringLiteral("#outlineCard { background: white; border: 1px solid rgb(231, 234, 242); border-radius: 8px; }"));

  m_ui->outline->setEmptyText(localized("No duplicate files were found."));

  m_remberWitchSelect = 0;
  m_isClickStopRemove = false;
  m_progressNum = 1;
  m_ui->dragView->setDelegate(this);
  m_pathAnimation = new PathAnimation(this);
  m_pathAnimation->setDelegate(this);
  addLock();

  // The signal comes after the current row has changed, so the bool returned by
  // outlineViewShouldSelectItem() is ignored here and cannot prevent the selection. It also fires
  // when no row is current any more; an index without a node is skipped.
  connect(m_ui->outline->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current) {
            if (Node n = m_model->sharedNodeForIndex(current)) outlineViewShouldSelectItem(n);
          });
  connect(m_ui->outline, &NewOutlineView::checkBoxClicked, this, [this](const QModelIndex& index) {
    if (Node n = m_model->sharedNodeForIndex(index)) outlineViewSetObjectValue(n);
  });
  connect(m_ui->outline->header(), &QHeaderView::sectionClicked, this,
          &SameFileDeleteViewController::outlineViewDidClickTableColumn);
  setUpSelectAndExport();
}

// ---------------------------------------------------------------------------
// Choosing a folder

namespace {
// The folder chooser, taking one folder or several (Ctrl or Shift with a
// click): Qt's own dialog, whose views let several rows be selected.
QFileDialog* folderChooser(QWidget* parent, const QString& title, const std::string& start) {
  auto* dialog = new QFileDialog(parent, title);
  // The callers use open(), which returns at once, and keep no pointer for later. The dialog
  // therefore has to free itself when it closes.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setFileMode(QFileDialog::Directory);
  dialog->setOption(QFileDialog::ShowDirsOnly);
  // The loop below needs the item views of Qt's own dialog, which a native dialog does not offer.
  // This option must be set before the views are looked up.
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  dialog->setLabelText(QFileDialog::Accept, localized("Choose"));
  dialog->setDirectory(platform::decodePath(start));
  dialog->setWindowModality(Qt::WindowModal);
  // Directory mode by itself lets one folder be selected. The two names are those Qt gives its
  // file views, and the test leaves out others such as the side bar. If no view matched, the
  // chooser would still work, but for a single folder.
  for (auto* view : dialog->findChildren<QAbstractItemView*>())
    if (view->objectName() == QLatin1String("listView") || view->objectName() == QLatin1String("treeView"))
      view->setSelectionMode(QAbstractItemView::ExtendedSelection);
  return dialog;
}

std::vector<std::string> encodedPaths(const QStringList& files) {
  std::vector<std::string> paths;
  for (const QString& f : files) paths.push_back(platform::encodePath(f));
  return paths;
}
}  // namespace

// The method returns while the chooser is still up, and the work goes on in the lambda once
// folders are accepted. Cancelling emits no filesSelected, so nothing changes then.
void SameFileDeleteViewController::clickScanBtn() {
  if (isRemoving()) return;  // the trees must not change under a running removal
  auto* dialog = folderChooser(m_mainWindow, localized("Choose a path to search"), m_searchPath);
  connect(dialog, &QFileDialog::filesSelected, this,
          [this](const QStringList& files) { takeChosenFolders(encodedPaths(files)); });
  dialog->open();
}

// Unlike clickScanBtn(), the answer goes straight to the list, so a single folder is added and not
// scanned at once, even when the list is empty.
void SameFileDeleteViewController::clickAddFolders() {
  if (isRemoving()) return;
  auto* dialog = folderChooser(m_mainWindow, localized("Add folders to search"), m_searchPath);
  connect(dialog, &QFileDialog::filesSelected, this,
          [this](const QStringList& files) { m_folderList->addFolders(encodedPaths(files)); });
  dialog->open();
}

// Entries that are not folders are dropped before counting: a folder dropped together with a text
// file counts as one folder, and is scanned at once if the list is empty. The removal test is
// repeated here because chooser answers and drops of several folders arrive without a fresh one.
void SameFileDeleteViewController::takeChosenFolders(const std::vector<std::string>& paths) {
  std::vector<std::string> folders;
  for (const auto& p : paths)
    if (DragView::isFolder(p)) folders.push_back(p);
  if (folders.empty() || isRemoving()) return;
  if (folders.size() == 1 && m_folderList->isEmpty()) {
    scanChosenFolder(folders.front());
  } else {
    m_folderList->addFolders(folders);
  }
}

void SameFileDeleteViewController::scanChosenFolder(const std::string& path) {
  // This must come before searchBtnClicked(): it sets the folder to search and clears the folders
  // of an earlier list scan, which scanFolders() would otherwise prefer.
  updatePathString(path);
  searchBtnClicked();
  forwardViewForAnimation();
}

void SameFileDeleteViewController::viewDragAction(const std::string& path) {
  if (isRemoving() || !DragView::isFolder(path)) return;
  takeChosenFolders({path});
}

void SameFileDeleteViewController::viewDragFolders(const std::vector<std::string>& paths) { takeChosenFolders(paths); }

void SameFileDeleteViewController::scanFolderList() {
  if (isRemoving() || m_folderList->isEmpty()) return;
  std::vector<dup::SearchFolder> folders = m_folderList->folders();
  // The first folder becomes m_searchPath, which is also where the chooser opens next. For a list
  // of one, the labels set by this call are kept.
  updatePathString(folders.front().path);
  if (folders.size() > 1) {
    QString all;
    // The tooltip gets one path per line. The line break goes before every path but the first, so
    // there is no empty line at either end.
    for (const auto& f : folders) all += (all.isEmpty() ? QString() : QStringLiteral("\n")) + platform::decodePath(f.path);
    const QString shown = localizedFormat("%d folders", {QString::number(folders.size())});
    m_ui->titleLabel->setText(shown);
    m_ui->titleLabel->setToolTip(all);
    m_ui->scanPathLabel->setText(shown);
    m_ui->scanPathLabel->setToolTip(all);
  }
  // Has to follow updatePathString(), which clears m_scanFolders. A list of one is stored as well,
  // so that what its entry holds besides the path reaches the scan.
  m_scanFolders = std::move(folders);
  searchBtnClicked();
  forwardViewForAnimation();
}

// The result holds at least one entry. A stored list wins over m_searchPath, which is why setting
// a single path must also clear the list.
std::vector<dup::SearchFolder> SameFileDeleteViewController::scanFolders() const {
  if (!m_scanFolders.empty()) return m_scanFolders;
  return {{m_searchPath, false}};
}

// Prepares the page for a new scan: the stop flag and the ring are reset, both labels show the new
// path, and the path becomes the only folder to search.
void SameFileDeleteViewController::updatePathString(const std::string& path) {
  m_isStopScan = false;
  setCircularValue(0);
  const QString whole = platform::decodePath(path);
  // Up to 25 characters are shown whole. From 26 on, the first 25 and three dots are shown, so a
  // path of 40 characters becomes 28. The cut affects the labels only; the tooltips and
  // m_searchPath keep the full path.
  const QString shown = whole.size() >= 26 ? whole.left(25) + QStringLiteral("...") : whole;
  m_ui->titleLabel->setText(shown);
  m_ui->titleLabel->setToolTip(whole);
  m_ui->scanPathLabel->setText(shown);
  m_ui->scanPathLabel->setToolTip(whole);
  // The path is copied before the list is cleared, so a reference to an entry of m_scanFolders
  // would still be valid when it is read.
  m_searchPath = path;
  m_scanFolders.clear();
}

void SameFileDeleteViewController::forwardViewForAnimation() {
  // The delegate is not owned and may be unset. The page then stays as it is, although a scan
  // started just before goes on.
  if (m_delegate) m_delegate->changeToProgressView();
}

void SameFileDeleteViewController::backViewForAnimation() {
  if (m_delegate) m_delegate->backButtonAction();
}

void SameFileDeleteViewController::backButtonAction() { backViewForAnimation(); }

void SameFileDeleteViewController::openHttpOfOrvant() { platform::Workspace::openURL(build::kHomeUrl); }

// The ring gets the exact value and the text a rounded one: 41.7 draws as 41.7 and reads "42%".
// The value is passed on without clamping, so its range is up to the caller.
void SameFileDeleteViewController::setCircularValue(double p) {
  m_ui->progress->setDoubleValue(p);
  m_ui->progress->setProgressText(localizedFormat("%.0f%%", {QString::number(p, 'f', 0)}));
}

}  // namespace twinsift::dupscreen
