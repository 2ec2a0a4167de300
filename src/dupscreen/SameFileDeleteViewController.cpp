// SPDX-License-Identifier: GPL-3.0-or-later
#include "dupscreen/SameFileDeleteViewController.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "BuildConfig.h"
#include "dupscreen/Animation.h"
#include "dupscreen/DuplicateOutlineDelegate.h"
#include "dupscreen/DuplicateOutlineModel.h"
#include "dupscreen/DuplicationLeftCell.h"
#include "dupscreen/NodeData.h"
#include "dupscreen/SameFileDeleteViewControllerDelegate.h"
#include "dupscreen/TSPCircularProgressIndicator.h"
#include "dupscreen/WorkerThreadRunner.h"
#include "dupscreen/WorkspaceIconProvider.h"
#include "platform/ImageUtilities.h"
#include "platform/PathText.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"
#include "platform/WorkspaceIcons.h"
#include "settings/DefaultsKeys.h"
#include "ui_SameFileDeleteViewController.h"
#include "util/UtilityFunction.h"
#include "widgets/AnimationHoverImageView.h"
#include "widgets/ImageView.h"
#include "widgets/Images.h"
#include "widgets/Localized.h"
#include "widgets/NewOutlineView.h"
#include "widgets/PageLook.h"
#include "widgets/TCImageButton.h"
#include "widgets/TextImageButton.h"

namespace twinsift::dupscreen {

using dup::SimpleNodeData;
using dup::SimpleTreeNode;
using widgets::AnimationHoverImageView;
using widgets::DragView;
using widgets::HeaderCheckBox;
using widgets::localized;
using widgets::localizedFormat;
using widgets::NewOutlineView;
using widgets::TextImageButton;
using Node = std::shared_ptr<SimpleTreeNode>;

namespace {

Node childOf(const Node& node, size_t i) { return node->simpleChildAtIndex(i); }

// The last component of a path ("/" for the root).
QString lastPathComponent(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  if (p == "/") return QStringLiteral("/");
  const size_t slash = p.rfind('/');
  return platform::decodePath(slash == std::string::npos ? p : p.substr(slash + 1));
}

struct CategoryRow {
  const char* title;
  const char* image;
  int code;  // 0: every group
};
constexpr CategoryRow kRows[SameFileDeleteViewController::kCategoryRows] = {
    {"All", "all", 0},           {"Documents", "ic_doc", 1}, {"Videos", "ic_video", 3}, {"Music", "ic_music", 2},
    {"Archives", "ic_archive", 4}, {"Pictures", "ic_pic", 5}, {"Others", "ic_other", 6},
};

// Extension lists of the categories 1-5, in this order; a group lands in the first that names its extension.
const std::unordered_map<std::string, int>& extensionCodes() {
  static const std::unordered_map<std::string, int> codes = [] {
    const std::vector<std::pair<int, std::vector<const char*>>> lists = {
        {1, {"doc", "docx", "xls", "xlsx", "mpp", "ppt", "pptx", "txt", "rtf", "pdf", "odt", "ott", "ods", "odg", "odf",
             "odb", "odp", "htm", "html", "xml", "pages", "key"}},
        {2, {"wav", "aiff", "au", "mp3", "midi", "wma", "acc", "ape", "ra", "aac"}},
        {3, {"avi", "rmvb", "rm", "3gp", "3g2", "flv", "mpeg", "mpg", "qt", "qtm", "qtx", "mov", "mpe", "mp4", "m4v",
             "mkv", "wmv", "ogg"}},
        {4, {"zip", "rar", "tar", "tar.gz", "tar.bz2"}},
        {5, {"bmp", "jpg", "png", "ico", "gif", "tiff", "jpeg", "tga", "exif", "fpx", "svg", "psd", "cdr", "pcd", "dxf",
             "ufo", "eps"}},
    };
    std::unordered_map<std::string, int> m;
    for (const auto& [code, exts] : lists)
      for (const char* e : exts) m.emplace(e, code);  // emplace keeps the first list's code
    return m;
  }();
  return codes;
}

}  // namespace

SameFileDeleteViewController::SameFileDeleteViewController(const QString& nibName, QObject* parent)
    : QObject(parent), m_ui(std::make_unique<Ui::SameFileDeleteViewController>()) {
  Q_UNUSED(nibName);  // the one interface file of this screen
  // initWithNibName:bundle:
  auto& nc = platform::NotificationCenter::defaultCenter();
  nc.addObserver(this, "refViewBgColor", [this](const platform::Notification& n) { refViewBgColor(n); });
  nc.addObserver(this, "changeLockState", [this](const platform::Notification&) { changeLockState(); });
  m_iconProvider = std::make_shared<WorkspaceIconProvider>();
  m_newTimer.setInterval(100);
  connect(&m_newTimer, &QTimer::timeout, this, &SameFileDeleteViewController::getPathForSreachDuplicate);

  m_holder = new QWidget();
  m_ui->setupUi(m_holder);
  // The pages leave the interface file's root; the main window shows them.
  for (QWidget* page : {m_ui->fristView, m_ui->progressageView, m_ui->detailView}) {
    page->hide();
    page->setParent(nullptr);
  }
  delete m_holder.data();
  awakeFromNib();
  loadView();
}

SameFileDeleteViewController::~SameFileDeleteViewController() {
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  stopRemovalForDestruction();
  // Stop every search still running and wait for it: its object and this
  // screen must outlive it.
  if (m_duplicateOpt) m_duplicateOpt->stopSearch();
  m_twDuplicateSearch.reset();
  m_retiredSearches.clear();
  m_endedSearches.clear();
  if (m_alert) delete m_alert.data();
  m_model->setTreeData(nullptr);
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
  m_ui->outline->setModel(m_model);
  DuplicateOutlineDelegate::setUpOutline(m_ui->outline);
  headerView();
}

void SameFileDeleteViewController::headerView() {
  // The select-all box sits over the check box column of the header.
  m_button = new HeaderCheckBox(m_ui->outline->header());
  m_button->setGeometry(27, 6, 15, 15);
  m_button->setImage(QStringLiteral("option_no"));
  m_button->setToolTip(localized("All"));
  connect(m_button, &QAbstractButton::clicked, this, [this](bool on) { setAllSelectOrNoSelect(on); });
}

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
  m_ui->logoButton->setMinimumSize(0, 28);
  m_ui->logoButton->setMaximumSize(400, 28);
  m_ui->logoButton->setStyleSheet(QStringLiteral(
      "QPushButton { border: none; background: transparent; color: rgb(138, 147, 168); padding: 0 4px; }"
      "QPushButton:hover { color: rgb(100, 119, 255); }"));
  connect(m_ui->logoButton, &QAbstractButton::clicked, this, &SameFileDeleteViewController::openHttpOfOrvant);

  // Progress page.
  m_ui->scanPathLabel->setFont(pixelFont(15, true));
  m_ui->scanPathLabel->setStyleSheet(textColor);
  m_ui->nameTextStr->setFont(pixelFont(12));
  m_ui->nameTextStr->setStyleSheet(mutedColor);
  m_ui->nameTextStr->setTextFormat(Qt::PlainText);
  m_ui->progress->setThickness(12);
  m_ui->progress->setDoubleValue(0);
  m_ui->progress->setProgressText(localizedFormat("%.0f%%", {QStringLiteral("0")}));
  m_ui->animation->setTarget([this] { getPrograss(); });

  // The seven category rows.
  auto* area = m_ui->categoryArea;
  for (int i = 0; i < kCategoryRows; ++i) {
    auto* row = new DuplicationLeftCell(QRect(0, 10 + 28 * i, 200, 28), QString::fromLatin1(kRows[i].image),
                                        localized(kRows[i].title), QStringLiteral("0.00K"), i, area);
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

  auto* remove = m_ui->stopBtn;
  remove->show();
  remove->setButtonEnabled(false);
  remove->setImageFromFileNormalName("btn_sec", "btn_sec_press", "btn_sec_hover", "btn_sec_disable");
  remove->setTextWithName(localized("Remove"));
  remove->setToolTip(localized("Remove selected file"));
  connect(remove, &QAbstractButton::clicked, this, &SameFileDeleteViewController::removeBtnClicked);

  m_ui->searchBtn->setToolTip(localized("Scan"));
  m_ui->searchBtn->hide();
  connect(m_ui->searchBtn, &QAbstractButton::clicked, this, &SameFileDeleteViewController::searchBtnClicked);

  const std::string home = platform::encodePath(QDir::homePath());
  m_ui->titleLabel->setText(platform::decodePath(home));
  m_ui->titleLabel->setFont(pixelFont(13));
  m_ui->titleLabel->setStyleSheet(textColor);
  m_ui->titleLabel->setTextFormat(Qt::PlainText);
  m_searchPath = home;

  m_stopRemoveBtn = new TextImageButton(m_ui->bottomBgView);
  m_stopRemoveBtn->setFixedSize(m_ui->stopBtn->size().expandedTo(QSize(110, 34)));
  m_stopRemoveBtn->setImageFromFileNormalName("btn_pri", "btn_pri_press", "btn_pri_hover", "btn_pri_disable");
  m_stopRemoveBtn->setTextWithName(localized("Stop"));
  connect(m_stopRemoveBtn, &QAbstractButton::clicked, this, &SameFileDeleteViewController::stopRemoveBtnClicked);
  m_stopRemoveBtn->hide();
  m_ui->bottomBgView->layout()->addWidget(m_stopRemoveBtn);

  m_ui->trashBtn->setFlat(true);
  m_ui->trashBtn->setIcon(widgets::Images::icon(QStringLiteral("trash")));
  m_ui->trashBtn->setIconSize(QSize(24, 24));
  m_ui->trashBtn->setFocusPolicy(Qt::NoFocus);
  m_ui->trashBtn->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));

  // Panels.
  m_ui->leftView->setStyleSheet(
      QStringLiteral("#leftView { background: white; border: none; border-right: 1px solid rgb(231, 234, 242); }"));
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

  connect(m_ui->outline->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current) {
            if (Node n = m_model->sharedNodeForIndex(current)) outlineViewShouldSelectItem(n);
          });
  connect(m_ui->outline, &NewOutlineView::checkBoxClicked, this, [this](const QModelIndex& index) {
    if (Node n = m_model->sharedNodeForIndex(index)) outlineViewSetObjectValue(n);
  });
  connect(m_ui->outline->header(), &QHeaderView::sectionClicked, this,
          &SameFileDeleteViewController::outlineViewDidClickTableColumn);
}

// ---------------------------------------------------------------------------
// Choosing a folder

void SameFileDeleteViewController::clickScanBtn() {
  if (isRemoving()) return;  // the trees must not change under a running removal
  auto* dialog = new QFileDialog(m_mainWindow, localized("Choose a path to search"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setFileMode(QFileDialog::Directory);
  dialog->setOption(QFileDialog::ShowDirsOnly);
  dialog->setLabelText(QFileDialog::Accept, localized("Choose"));
  dialog->setDirectory(platform::decodePath(m_searchPath));
  dialog->setWindowModality(Qt::WindowModal);
  connect(dialog, &QFileDialog::filesSelected, this, [this](const QStringList& files) {
    if (files.isEmpty()) return;
    const std::string path = platform::encodePath(files.first());
    updatePathString(path);
    searchBtnClicked();
    forwardViewForAnimation();
  });
  dialog->open();
}

void SameFileDeleteViewController::viewDragAction(const std::string& path) {
  if (isRemoving() || !DragView::isFolder(path)) return;
  updatePathString(path);
  searchBtnClicked();
  forwardViewForAnimation();
}

void SameFileDeleteViewController::updatePathString(const std::string& path) {
  m_isStopScan = false;
  setCircularValue(0);
  const QString whole = platform::decodePath(path);
  const QString shown = whole.size() >= 26 ? whole.left(25) + QStringLiteral("...") : whole;
  m_ui->titleLabel->setText(shown);
  m_ui->titleLabel->setToolTip(whole);
  m_ui->scanPathLabel->setText(shown);
  m_ui->scanPathLabel->setToolTip(whole);
  m_searchPath = path;
}

void SameFileDeleteViewController::forwardViewForAnimation() {
  if (m_delegate) m_delegate->changeToProgressView();
}

void SameFileDeleteViewController::backViewForAnimation() {
  if (m_delegate) m_delegate->backButtonAction();
}

void SameFileDeleteViewController::backButtonAction() { backViewForAnimation(); }

void SameFileDeleteViewController::openHttpOfOrvant() { platform::Workspace::openURL(build::kHomeUrl); }

void SameFileDeleteViewController::setCircularValue(double p) {
  m_ui->progress->setDoubleValue(p);
  m_ui->progress->setProgressText(localizedFormat("%.0f%%", {QString::number(p, 'f', 0)}));
}

void SameFileDeleteViewController::placeLoadPathView(QWidget* slot) {
  QWidget* v = m_ui->loadPathView;
  if (v->parentWidget() == slot) return;
  if (v->parentWidget() && v->parentWidget()->layout()) v->parentWidget()->layout()->removeWidget(v);
  v->setParent(slot);
  if (slot->layout()) slot->layout()->addWidget(v);
}

// ---------------------------------------------------------------------------
// The scan

void SameFileDeleteViewController::searchBtnClicked() {
  if (isRemoving()) return;
  m_ui->rightImageView->hide();
  m_bSearchFinished = false;
  placeLoadPathView(m_ui->loadPathSlot);
  m_ui->loadPathView->show();
  m_ui->outline->hide();
  m_ui->animation->baseNumberSetPrograss(5);
  m_ui->pathChoseBtn->setButtonEnabled(false);
  m_ui->btnBgView->hide();
  m_ui->searchBtn->hide();
  m_ui->stopScanBtn->setButtonEnabled(true);
  m_ui->stopScanBtn->setEnabled(true);
  m_ui->stopScanBtn->show();
  m_ui->animation->show();
  m_ui->stopBtn->setButtonEnabled(false);
  m_ui->animation->startUpdatePrograss();

  m_button->setChecked(false);
  m_button->setImage(QStringLiteral("option_no"));
  resetOulineView();
  m_allSelectNumArr.clear();
  m_prograssNum = 0;
  m_shownSearchFile.reset();
  setCircularValue(0);

  // A previous scan's worker (stopped) may still be running: it keeps its
  // own search object and its completion will be ignored.
  if (m_twDuplicateSearch) {
    if (m_duplicateOpt) m_duplicateOpt->stopSearch();
    m_retiredSearches.push_back(std::move(m_twDuplicateSearch));
  }
  ++m_scanGeneration;
  auto opt = std::make_shared<dup::DuplicateFilesOpt>();
  auto& defaults = platform::UserDefaults::standardUserDefaults();
  dup::_SEARCH_OPTION option;
  option.bSearchHiddenFile = defaults.boolForKey(settings::keys::kHidenDuplication) ? 1 : 0;
  option.bSearchSystemDirectory = defaults.boolForKey(settings::keys::kSystemDuplication) ? 1 : 0;
  opt->setSearchOption(&option);
  opt->setIconProvider(m_iconProvider);
  m_duplicateOpt = opt;
  const std::string path = m_searchPath;
  auto hook = m_workerHook;
  m_twDuplicateSearch = std::make_unique<WorkerThreadRunner>(
      this,
      [opt, path, hook] {
        if (hook) hook(path);
        opt->beginSearchAtPath(path, 0);
      },
      [this](WorkerThreadRunner* runner) { searchFinished(runner); });
  m_newTimer.start();
}

void SameFileDeleteViewController::getPrograss() {
  applyPrograss(m_duplicateOpt ? static_cast<double>(m_duplicateOpt->getProgress()) : 0.0);
}

void SameFileDeleteViewController::applyPrograss(double p) {
  if (p < 6 || p < m_prograssNum) return;
  m_ui->animation->baseNumberSetPrograss(p);
  m_prograssNum = static_cast<float>(p);
  setCircularValue(p);
}

void SameFileDeleteViewController::getPathForSreachDuplicate() {
  getPrograss();
  const std::string current = m_duplicateOpt ? m_duplicateOpt->getCurrentSearchFile() : std::string();
  // One large file can stay current for many ticks: name and icon only change with it.
  if (m_shownSearchFile == current) return;
  m_shownSearchFile = current;
  const QString shown = platform::decodePath(current);
  m_ui->nameTextStr->setText(
      m_ui->nameTextStr->fontMetrics().elidedText(shown, Qt::ElideMiddle, m_ui->nameTextStr->maximumWidth()));
  m_ui->nameTextStr->setToolTip(shown);
  if (current.empty()) {
    m_ui->imageView->clear();
  } else {
    const QIcon icon = platform::WorkspaceIcons::iconForPath(shown);
    const QImage big = platform::ImageUtilities::get120X120BigImage(icon.pixmap(QSize(120, 120)).toImage(), false, 1.0f);
    m_ui->imageView->setIcon(QIcon(QPixmap::fromImage(big)));
  }
  m_ui->loadPathView->update();
}

void SameFileDeleteViewController::stopScanBtnClicked() {
  m_isStopScan = true;
  m_ui->searchBtn->setEnabled(false);
  m_ui->stopScanBtn->setButtonEnabled(false);
  m_ui->animation->hide();
  m_newTimer.stop();
  if (m_duplicateOpt) m_duplicateOpt->stopSearch();
  const unsigned generation = m_scanGeneration;
  QTimer::singleShot(1500, this, [this, generation] {
    if (generation == m_scanGeneration) backViewForAnimation();
  });
}

void SameFileDeleteViewController::retire(WorkerThreadRunner* runner) {
  // Deleting the runner joins its (finished) thread; do it outside its own
  // completion call.
  auto it = std::find_if(m_retiredSearches.begin(), m_retiredSearches.end(),
                         [runner](const std::unique_ptr<WorkerThreadRunner>& r) { return r.get() == runner; });
  if (it == m_retiredSearches.end()) return;
  m_endedSearches.push_back(std::move(*it));
  m_retiredSearches.erase(it);
  QTimer::singleShot(0, this, [this] { m_endedSearches.clear(); });
}

void SameFileDeleteViewController::searchFinished(WorkerThreadRunner* runner) {
  if (runner != m_twDuplicateSearch.get()) {
    retire(runner);  // an old, stopped scan: its results are not wanted
    return;
  }
  m_ui->stopScanBtn->setButtonEnabled(false);
  m_retiredSearches.push_back(std::move(m_twDuplicateSearch));
  retire(runner);

  Node root;
  if (m_duplicateOpt && m_duplicateOpt->getDuplicateFiles(root)) {
    m_allTreeNode = root;
    constructSubtrees();
  }
  if (m_treeData && m_treeData->numberOfChildren() > 0) m_ui->outline->expand(m_model->index(0, 0));
  m_ui->animation->stop();
  showSelectCountWithFileCount(leafCountOfShownTree(), nameOfSelectedRow());

  const unsigned generation = m_scanGeneration;
  QTimer::singleShot(1000, this, [this, generation] {
    if (generation == m_scanGeneration) delayBtnChangeStateTime();
  });
}

void SameFileDeleteViewController::delayBtnChangeStateTime() {
  m_bSearchFinished = true;
  m_ui->loadPathView->hide();
  placeLoadPathView(m_ui->outlineArea);
  m_ui->outline->show();
  m_ui->animation->hide();
  m_ui->btnBgView->show();
  m_ui->searchBtn->hide();
  m_ui->searchBtn->setEnabled(false);
  m_ui->stopScanBtn->hide();
  m_ui->pathChoseBtn->setButtonEnabled(true);
  showSameFileSize();
  m_newTimer.stop();
  m_ui->nameTextStr->setText(QStringLiteral(" "));
  m_ui->imageView->clear();
  m_ui->loadPathView->update();
  m_ui->rightImageView->show();
  if (!m_duplicateScaned) {
    platform::NotificationCenter::defaultCenter().post("changeViewActionForDuplicate");
    m_duplicateScaned = true;
  }
  if (!m_isStopScan && m_delegate) m_delegate->changeToDetailView();
}

// ---------------------------------------------------------------------------
// Categories

const Node& SameFileDeleteViewController::treeForRow(int row) const {
  static const Node none;
  if (row < 0 || row >= kCategoryRows) return none;
  return kRows[row].code == 0 ? m_allTreeNode : treeForCode(kRows[row].code);
}

uint64_t SameFileDeleteViewController::sizeForRow(int row) const {
  switch (row) {
    case 0: return m_docmentSize + m_vedioSize + m_musicSize + m_packageSize + m_pictureSize + m_otherSize;
    case 1: return m_docmentSize;
    case 2: return m_vedioSize;
    case 3: return m_musicSize;
    case 4: return m_packageSize;
    case 5: return m_pictureSize;
    case 6: return m_otherSize;
    default: return 0;
  }
}

int SameFileDeleteViewController::categoryCodeForExtension(const std::string& extendName) {
  std::string lower = extendName;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  auto it = extensionCodes().find(lower);
  return it == extensionCodes().end() ? 6 : it->second;
}

void SameFileDeleteViewController::constructSubtrees() {
  // One pass over the groups: each lands in the first category whose list
  // names its extension, else in Others, and in no other category.
  Node roots[7];
  uint64_t totals[7] = {};
  for (int c = 1; c <= 6; ++c) roots[c] = SimpleTreeNode::treeNodeWithData(SimpleNodeData::groupDataWithName("Root"));
  if (m_allTreeNode) {
    const size_t n = m_allTreeNode->numberOfChildren();
    for (size_t i = 0; i < n; ++i) {
      Node group = childOf(m_allTreeNode, i);
      SimpleNodeData* d = dataOf(group.get());
      if (!d || d->Mark) continue;
      const int code = categoryCodeForExtension(d->extendName);
      d->Mark = true;
      d->fileType = code;
      totals[code] += d->fileSize;
      roots[code]->insertChild(group, roots[code]->numberOfChildren());
    }
  }
  m_docTreeNode = roots[1];
  m_musicTreeNode = roots[2];
  m_vedioTreeNode = roots[3];
  m_pkgTreeNode = roots[4];
  m_picTreeNode = roots[5];
  m_otherTreeNode = roots[6];
  m_docmentSize = totals[1];
  m_musicSize = totals[2];
  m_vedioSize = totals[3];
  m_packageSize = totals[4];
  m_pictureSize = totals[5];
  m_otherSize = totals[6];
  m_treeData = treeForRow(m_remberWitchSelect);
  m_model->setTreeData(m_treeData);
}

void SameFileDeleteViewController::showSameFileSize() {
  for (int i = 0; i < kCategoryRows && i < static_cast<int>(m_allViewArr.size()); ++i) {
    const uint64_t size = sizeForRow(i);
    m_allViewArr[i]->setSizeTextFieldString(
        size == 0 ? QStringLiteral("0.0KB") : QString::fromStdString(util::UtilityFunction::convertVolSpace(size)));
  }
}

void SameFileDeleteViewController::resetOulineView() {
  m_model->setTreeData(nullptr);
  m_treeData.reset();
  // The trees share their groups; dropping every root frees them all.
  m_allTreeNode.reset();
  m_docTreeNode.reset();
  m_musicTreeNode.reset();
  m_vedioTreeNode.reset();
  m_picTreeNode.reset();
  m_pkgTreeNode.reset();
  m_otherTreeNode.reset();
  m_musicSize = m_packageSize = m_pictureSize = m_vedioSize = m_otherSize = m_docmentSize = 0;
  m_ui->outline->setRowNum(QModelIndex());
  showSameFileSize();
}

QString SameFileDeleteViewController::nameOfSelectedRow() const {
  if (m_remberWitchSelect == 0) return lastPathComponent(m_searchPath);
  return localized(kRows[std::clamp(m_remberWitchSelect, 0, kCategoryRows - 1)].title);
}

unsigned long SameFileDeleteViewController::leafCountOfShownTree() const {
  if (!m_treeData) return 0;
  unsigned long count = 0;
  const size_t n = m_treeData->numberOfChildren();
  for (size_t i = 0; i < n; ++i) count += m_treeData->childAtIndex(i)->numberOfChildren();
  return count;
}

void SameFileDeleteViewController::refViewBgColor(const platform::Notification& notification) {
  const auto* info = std::any_cast<platform::UserInfo>(&notification.object);
  if (!info) return;
  auto it = info->find("rowNum");
  if (it == info->end()) return;
  const int* row = std::any_cast<int>(&it->second);
  if (row) selectCategoryRow(*row);
}

void SameFileDeleteViewController::selectCategoryRow(int row) {
  if (row < 0 || row >= kCategoryRows) return;
  m_remberWitchSelect = row;
  m_treeData = treeForRow(row);
  if (m_treeData) changeAllSelectCheckBoxState();
  showSelectCountWithFileCount(leafCountOfShownTree(), nameOfSelectedRow());
  m_model->setTreeData(m_treeData);
  m_ui->outline->setRowNum(QModelIndex());
  for (DuplicationLeftCell* cell : m_allViewArr) cell->setHiglightImage(false);
  m_allViewArr[row]->setHiglightImage(true);
}

// ---------------------------------------------------------------------------
// Selection

void SameFileDeleteViewController::reloadOutline() { m_model->reloadData(); }

void SameFileDeleteViewController::showSheet(const char* text, const QString& informative, const char* defaultButton,
                                             const char* otherButton, std::function<void(int)> ended) {
  auto* box = new QMessageBox(QMessageBox::Warning, QString(), localized(text), QMessageBox::NoButton, m_mainWindow);
  box->setInformativeText(informative);
  QPushButton* first = box->addButton(localized(defaultButton), QMessageBox::AcceptRole);
  if (otherButton) box->addButton(localized(otherButton), QMessageBox::RejectRole);
  box->setDefaultButton(first);
  box->setWindowModality(Qt::WindowModal);
  box->setAttribute(Qt::WA_DeleteOnClose);
  m_alert = box;
  connect(box, &QMessageBox::finished, this, [box, first, ended](int) { ended(box->clickedButton() == first ? 1 : 0); });
  box->open();
}

void SameFileDeleteViewController::outlineViewSetObjectValue(const Node& item) {
  SimpleNodeData* d = dataOf(item.get());
  if (!d) return;
  if (d->isLeaf) {
    Node group = std::static_pointer_cast<SimpleTreeNode>(item->nodeParent());
    SimpleNodeData* g = dataOf(group.get());
    if (d->selectNum) {
      d->selectNum = 0;
      m_allSelectNumArr.remove(item.get());
      if (g) {
        const size_t n = group->numberOfChildren();
        size_t unselected = 0;
        for (size_t i = 0; i < n; ++i) unselected += dataOf(group->childAtIndex(i).get())->selectNum ? 0 : 1;
        g->selectNum = unselected == n ? 0 : 2;
        setGroupText(g, n - unselected, n);
      }
      setSelectCount();
    } else {
      setSelectState(item);
    }
  } else {
    const size_t n = item->numberOfChildren();
    if (d->selectNum == 0) {
      for (size_t i = 0; i < n; ++i) {
        Node leaf = childOf(item, i);
        SimpleNodeData* l = dataOf(leaf.get());
        if (i + 1 < n) {
          l->selectNum = 1;
          m_allSelectNumArr.append(leaf);
        } else {
          l->selectNum = 0;
          m_allSelectNumArr.remove(leaf.get());
        }
      }
      d->selectNum = 2;
      setGroupText(d, n > 0 ? n - 1 : 0, n);
    } else {
      for (size_t i = 0; i < n; ++i) {
        Node leaf = childOf(item, i);
        dataOf(leaf.get())->selectNum = 0;
        m_allSelectNumArr.remove(leaf.get());
      }
      d->selectNum = 0;
      setGroupText(d, 0, n);
      setSelectCount();
    }
  }
  setRemoveButtonState();
  changeAllSelectCheckBoxState();
  reloadOutline();
}

void SameFileDeleteViewController::setSelectState(const Node& leaf) {
  Node group = std::static_pointer_cast<SimpleTreeNode>(leaf->nodeParent());
  SimpleNodeData* g = dataOf(group.get());
  if (!g) return;
  const size_t n = group->numberOfChildren();
  size_t s = 0;
  for (size_t i = 0; i < n; ++i) s += dataOf(group->childAtIndex(i).get())->selectNum ? 1 : 0;
  if (s + 1 >= n) {
    // This would select every copy of the file: ask first.
    if (m_alert) return;
    showSheet("Are you sure you want to delete all the duplicate files?", QStringLiteral(" "), "OK", "Cancel",
              [this, leaf](int code) { alertEnded(code, leaf); });
    return;
  }
  m_pathAnimation->animateButtonSEL(m_ui->outline, m_ui->trashBtn, WorkspaceIconProvider::icon(dataOf(leaf.get())->iconRep),
                                    m_ui->detailView);
  dataOf(leaf.get())->selectNum = 1;
  m_allSelectNumArr.append(leaf);
  g->selectNum = 2;
  setGroupText(g, s + 1, n);
}

void SameFileDeleteViewController::alertEnded(int code, const Node& leaf) {
  if (code != 1) return;
  Node group = std::static_pointer_cast<SimpleTreeNode>(leaf->nodeParent());
  SimpleNodeData* g = dataOf(group.get());
  if (!g) return;
  dataOf(leaf.get())->selectNum = 1;
  g->selectNum = 1;
  m_allSelectNumArr.append(leaf);
  changeAllSelectCheckBoxState();
  setGroupText(g, group->numberOfChildren(), group->numberOfChildren());
  reloadOutline();
  m_pathAnimation->animateButtonSEL(m_ui->outline, m_ui->trashBtn, WorkspaceIconProvider::icon(dataOf(leaf.get())->iconRep),
                                    m_ui->detailView);
}

void SameFileDeleteViewController::callBackDeleteItemWithIndex() {
  setRemoveButtonState();
  m_ui->stopBtn->setButtonEnabled(!m_allSelectNumArr.empty());
  setSelectCount();
}

void SameFileDeleteViewController::setAllSelectOrNoSelect(bool on) {
  if (!m_treeData || m_treeData->numberOfChildren() == 0) {
    m_button->setChecked(false);
    return;
  }
  const size_t groups = m_treeData->numberOfChildren();
  if (on) {
    for (size_t gi = 0; gi < groups; ++gi) {
      Node group = childOf(m_treeData, gi);
      const size_t n = group->numberOfChildren();
      for (size_t i = 0; i < n; ++i) {
        Node leaf = childOf(group, i);
        if (i + 1 < n) {
          dataOf(leaf.get())->selectNum = 1;
          m_allSelectNumArr.append(leaf);
        } else {
          dataOf(leaf.get())->selectNum = 0;
          m_allSelectNumArr.remove(leaf.get());
        }
      }
      dataOf(group.get())->selectNum = 2;
      setGroupText(dataOf(group.get()), n > 0 ? n - 1 : 0, n);
    }
    m_button->setImage(QStringLiteral("option_a"));
  } else {
    updateCheckBox();
  }
  setRemoveButtonState();
  setSelectCount();
  reloadOutline();
}

void SameFileDeleteViewController::updateCheckBox() {
  if (m_treeData) {
    std::unordered_set<const dup::TreeNode*> shown;
    const size_t groups = m_treeData->numberOfChildren();
    for (size_t gi = 0; gi < groups; ++gi) {
      Node group = childOf(m_treeData, gi);
      const size_t n = group->numberOfChildren();
      for (size_t i = 0; i < n; ++i) {
        const dup::TreeNode* leaf = group->childAtIndex(i).get();
        dataOf(leaf)->selectNum = 0;
        shown.insert(leaf);
      }
      dataOf(group.get())->selectNum = 0;
      setGroupText(dataOf(group.get()), 0, n);
    }
    // One pass over the list for all the leaves of the shown tree.
    m_allSelectNumArr.removeIf([&shown](const Node& leaf) { return shown.count(leaf.get()) != 0; });
  }
  m_button->setChecked(false);
  m_button->setImage(QStringLiteral("option_no"));
  reloadOutline();
}

void SameFileDeleteViewController::changeAllSelectCheckBoxState() {
  size_t groups = 0, none = 0, all = 0;
  if (m_treeData) {
    groups = m_treeData->numberOfChildren();
    for (size_t i = 0; i < groups; ++i) {
      const int s = dataOf(m_treeData->childAtIndex(i).get())->selectNum;
      none += s == 0;
      all += s == 1;
    }
  }
  if (none == groups) {
    m_button->setChecked(false);
    m_button->setImage(QStringLiteral("option_no"));
  } else {
    m_button->setChecked(true);
    m_button->setImage(all == groups ? QStringLiteral("option_yes") : QStringLiteral("option_a"));
  }
  showSelectCountWithFileCount(leafCountOfShownTree(), nameOfSelectedRow());
}

void SameFileDeleteViewController::setRemoveButtonState() { m_ui->stopBtn->setButtonEnabled(!m_allSelectNumArr.empty()); }

namespace {
QString selectedPart(size_t count) {
  return localizedFormat("selected %d %@ in All",
                         {QString::number(count), count == 0 ? localized("file") : localized("files")});
}
}  // namespace

void SameFileDeleteViewController::showSelectCountWithFileCount(unsigned long count, const QString& pathName) {
  const QString first = localizedFormat("%lu files in %@", {QString::number(count), pathName});
  m_ui->titleLabel->setText(localizedFormat("%@, %@.", {first, selectedPart(m_allSelectNumArr.size())}));
  m_ui->titleLabel->setToolTip(first);
}

void SameFileDeleteViewController::setSelectCount() {
  const QString text = m_ui->titleLabel->text();
  const qsizetype comma = text.indexOf(QLatin1Char(','));
  const QString head = comma < 0 ? text : text.left(comma);
  m_ui->titleLabel->setText(localizedFormat("%@, %@.", {head, selectedPart(m_allSelectNumArr.size())}));
}

bool SameFileDeleteViewController::outlineViewShouldSelectItem(const Node& item) {
  m_ui->outline->setRowNum(m_model->indexForNode(item.get()));
  reloadOutline();
  if (SimpleNodeData* d = dataOf(item.get())) m_openItemPath = d->name;
  return true;
}

void SameFileDeleteViewController::outlineViewDidClickTableColumn(int column) {
  auto* header = m_ui->outline->header();
  if (column != m_lastColumn) {
    m_sortDescending = false;
    header->setSortIndicatorShown(false);
    m_lastColumn = column;
  } else {
    m_sortDescending = !m_sortDescending;
  }
  if (column != DuplicateOutlineModel::NameColumn && column != DuplicateOutlineModel::FileSize &&
      column != DuplicateOutlineModel::ModifyDate)
    return;
  m_model->sortByColumn(column, m_sortDescending);
  header->setSortIndicator(column, m_sortDescending ? Qt::DescendingOrder : Qt::AscendingOrder);
  header->setSortIndicatorShown(true);
  reloadOutline();
}

}  // namespace twinsift::dupscreen
