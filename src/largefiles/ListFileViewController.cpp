// SPDX-License-Identifier: GPL-3.0-or-later
#include "largefiles/ListFileViewController.h"

#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "app/mainwindow/ListFileViewControllerDelagate.h"
#include "largefiles/Controller.h"
#include "largefiles/FileTree.h"
#include "largefiles/FileTreeModel.h"
#include "largefiles/OVProgressView.h"
#include "largefiles/ProgressWindowController.h"
#include "platform/SystemLog.h"
#include "ui_ListFileViewController.h"

namespace twinsift::large {
namespace {
std::string bytes(const QString& path) { return QFile::encodeName(path).toStdString(); }

QString folderOf(const QMimeData* mime) {
  if (!mime || !mime->hasUrls() || mime->urls().isEmpty()) return {};
  const QUrl url = mime->urls().first();
  if (!url.isLocalFile()) return {};
  const QString path = url.toLocalFile();
  return QFileInfo(path).isDir() ? path : QString();
}
}  // namespace

ListFileViewController::ListFileViewController(const QString& nibName, QObject* parent)
    : QObject(parent),
      m_root(std::make_unique<QWidget>()),
      m_ui(std::make_unique<Ui::ListFileViewController>()),
      m_controller(Controller::getController()) {
  Q_UNUSED(nibName);
  m_ui->setupUi(m_root.get());
  // The pages live on their own: the main window puts one at a time into
  // its content area.
  m_aLoadView.reset(m_ui->aLoadView);
  m_listView.reset(m_ui->listView);
  m_aLoadView->setParent(nullptr);
  m_listView->setParent(nullptr);

  // Start page: the big "add" button and drops of a folder.
  m_ui->addButton->setIcon(QIcon(QStringLiteral(":/images/addbg.svg")));
  connect(m_ui->addButton, &QAbstractButton::clicked, this, &ListFileViewController::selectFileButtonAction);
  m_aLoadView->setAcceptDrops(true);
  m_aLoadView->installEventFilter(this);

  // List page.
  m_model = std::make_unique<FileTreeModel>(m_controller);
  QTreeView* outline = m_ui->outlineView;
  outline->setModel(m_model.get());
  outline->setUniformRowHeights(true);
  outline->setSortingEnabled(false);
  outline->setAllColumnsShowFocus(true);
  outline->setTreePosition(FileTreeModel::Name);
  QHeaderView* header = outline->header();
  header->setMinimumHeight(27);
  header->setStretchLastSection(false);
  header->setSectionResizeMode(FileTreeModel::Path, QHeaderView::Stretch);
  for (int column : {FileTreeModel::CheckBox, FileTreeModel::OpenFinder, FileTreeModel::Pareview}) {
    header->setSectionResizeMode(column, QHeaderView::Fixed);
    header->resizeSection(column, 36);
  }
  header->resizeSection(FileTreeModel::Name, 280);
  header->resizeSection(FileTreeModel::Size, 100);
  connect(m_model.get(), &FileTreeModel::checkBoxClicked, this, &ListFileViewController::checkBoxClicked);
  connect(outline, &QTreeView::clicked, this, &ListFileViewController::rowClicked);
  connect(outline, &QTreeView::expanded, this, [this](const QModelIndex& index) {
    m_selectedRow = -1;
    FileNode* node = m_model->nodeAt(index);
    if (!node) return;
    node->setIsExpand(true);
    // The folder's tick now reaches its children.
    if (node->state() != FileNode::kMixed) m_controller.changeSelectWithNode(node, node->state() == FileNode::kChecked);
  });
  connect(outline, &QTreeView::collapsed, this, [this](const QModelIndex& index) {
    m_selectedRow = -1;
    if (FileNode* node = m_model->nodeAt(index)) node->setIsExpand(false);
  });
  connect(outline->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) { m_selectedRow = current.row(); });

  m_ui->backHomeButton->setIcon(QIcon(QStringLiteral(":/images/btn_back.svg")));
  connect(m_ui->backHomeButton, &QAbstractButton::clicked, this, &ListFileViewController::backButtonAction);
  m_ui->stopScanButton->setText(QStringLiteral("Stop"));
  connect(m_ui->stopScanButton, &QAbstractButton::clicked, this, &ListFileViewController::stopScanButtonAction);
  m_ui->deleteButton->setText(QStringLiteral("Delete"));
  m_ui->deleteButton->setEnabled(false);
  connect(m_ui->deleteButton, &QAbstractButton::clicked, this, &ListFileViewController::deleteFiles);
  m_ui->progressLabel->hide();
  m_ui->stopScanButton->hide();

  // The select-all box sits in the outline's header, over the check-box column.
  m_selectAllButton = new QCheckBox(header);
  m_selectAllButton->setGeometry(9, 6, 16, 16);
  m_selectAllButton->setTristate(true);
  m_selectAllButton->setFocusPolicy(Qt::NoFocus);
  connect(m_selectAllButton, &QAbstractButton::clicked, this, &ListFileViewController::setAllSelectOrNoSelect);
  m_selectAllButSt = 0;

  m_controller.setDelegate(this);
  m_sortTimer.setInterval(2000);
  connect(&m_sortTimer, &QTimer::timeout, this, &ListFileViewController::reloadTreeList);
}

ListFileViewController::~ListFileViewController() {
  if (m_controller.delegate() == this) m_controller.setDelegate(nullptr);
  m_controller.stopScan();
}

QWidget* ListFileViewController::aLoadView() const { return m_aLoadView.get(); }
QWidget* ListFileViewController::listView() const { return m_listView.get(); }
QTreeView* ListFileViewController::outlineView() const { return m_ui->outlineView; }
QAbstractButton* ListFileViewController::stopScanButton() const { return m_ui->stopScanButton; }
QAbstractButton* ListFileViewController::deleteButton() const { return m_ui->deleteButton; }
QAbstractButton* ListFileViewController::backHomeButton() const { return m_ui->backHomeButton; }
QLabel* ListFileViewController::progressLabel() const { return m_ui->progressLabel; }

bool ListFileViewController::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_aLoadView.get()) {
    if (event->type() == QEvent::DragEnter) {
      auto* drag = static_cast<QDragEnterEvent*>(event);
      if (!folderOf(drag->mimeData()).isEmpty()) drag->acceptProposedAction();
      return true;
    }
    if (event->type() == QEvent::Drop) {
      auto* drop = static_cast<QDropEvent*>(event);
      const QString folder = folderOf(drop->mimeData());
      if (!folder.isEmpty()) {
        drop->acceptProposedAction();
        viewDragAction(bytes(folder));
      }
      return true;
    }
  }
  return QObject::eventFilter(watched, event);
}

void ListFileViewController::selectFileButtonAction() {
  auto* panel = new QFileDialog(m_mainWindow, QStringLiteral("Choose a path to search"));
  panel->setAttribute(Qt::WA_DeleteOnClose);
  panel->setFileMode(QFileDialog::Directory);
  panel->setOption(QFileDialog::ShowDirsOnly);
  panel->setLabelText(QFileDialog::Accept, QStringLiteral("Choose"));
  panel->setWindowModality(Qt::WindowModal);
  connect(panel, &QFileDialog::accepted, this, [this, panel] {
    const QStringList chosen = panel->selectedFiles();
    if (chosen.isEmpty()) return;
    getRootNodeListWithPath(bytes(chosen.first()));
    showDetailPage();
  });
  panel->open();
}

void ListFileViewController::viewDragAction(const std::string& path) {
  getRootNodeListWithPath(path);
  showDetailPage();
}

void ListFileViewController::getRootNodeListWithPath(const std::string& path) {
  m_rootNodeArr = std::make_shared<FileTree>();
  if (!m_progressView) {
    m_ui->progressLabel->setText(QStringLiteral("0%"));
    m_ui->progressLabel->show();
    m_progressView = new OVProgressView(QRect(8, 0, 727, 8), m_listView.get());
    m_progressView->setFixedHeight(8);
    m_progressView->changeProgressValue(0);
    m_ui->pageLayout->insertWidget(1, m_progressView);
  }
  m_controller.eumeAllRootFileNodeWithRootArr(m_rootNodeArr, path);
  m_model->setTree(m_rootNodeArr);
}

void ListFileViewController::showDetailPage() {
  m_isScan = true;
  m_sortTimer.start();
  if (m_detagate) m_detagate->showDetailPage();
}

void ListFileViewController::reloadTreeList() {
  m_model->refresh();
  if (!m_isScan) return;
  m_ui->stopScanButton->setEnabled(true);
  m_ui->stopScanButton->show();
  const float p = m_controller.getProgress();
  if (m_progressView) {
    m_ui->progressLabel->setText(QString::asprintf("%.1f%%", static_cast<double>(p)));
    m_progressView->changeProgressValue(p);
  }
  platform::SystemLog::format(platform::Priority::Debug, "-----::%f", static_cast<double>(p));
  if (p >= 100) {
    removeProgressView();
    m_isScan = false;
    m_ui->stopScanButton->hide();
    m_sortTimer.stop();
  }
}

void ListFileViewController::removeProgressView() {
  m_ui->progressLabel->hide();
  if (m_progressView) {
    m_ui->pageLayout->removeWidget(m_progressView);
    delete m_progressView;
    m_progressView = nullptr;
  }
}

void ListFileViewController::stopScanButtonAction() {
  m_ui->stopScanButton->setEnabled(false);
  m_sortTimer.stop();
  m_controller.stopScan();
  m_isScan = false;
  removeProgressView();
  m_ui->stopScanButton->hide();
  m_model->refresh();
}

void ListFileViewController::backButtonAction() {
  changeSelectAllButtonState(0);
  removeProgressView();
  if (m_isScan) m_controller.stopScan();
  m_isScan = false;
  m_sortTimer.stop();
  m_ui->stopScanButton->hide();
  m_rootNodeArr = std::make_shared<FileTree>();
  m_model->setTree(m_rootNodeArr);
  if (m_detagate) m_detagate->listFileBackButtonAction();
}

void ListFileViewController::checkBoxClicked(FileNode* node) {
  if (m_isScan || !node) return;
  node->setState(node->state() == FileNode::kChecked ? FileNode::kUnchecked : FileNode::kChecked);
  const bool ticked = node->state() == FileNode::kChecked;
  if (node->isExpand()) m_controller.changeSelectWithNode(node, ticked);
  m_controller.changeFatherNodeSelectStateWithFileNode(node, ticked);
}

void ListFileViewController::rowClicked(const QModelIndex& index) {
  FileNode* node = m_model->nodeAt(index);
  if (!node) return;
  if (index.column() == FileTreeModel::OpenFinder) {
    m_controller.openFileWithFileNode(node);
  } else if (index.column() == FileTreeModel::Pareview && !node->isDirectory()) {
    if (m_detagate) m_detagate->pereviewFileWithFileNodePath(node->path());
  }
}

void ListFileViewController::setAllSelectOrNoSelect() {
  if (m_isScan) {
    changeSelectAllButtonState(m_selectAllButSt);  // the click changes nothing
    return;
  }
  m_controller.selectAllFileNode(m_selectAllButSt != 1);
  refreshDeleteButton();
}

void ListFileViewController::changeSelectAllButtonState(int32_t state) {
  m_selectAllButSt = state;
  m_selectAllButton->setCheckState(state == 1 ? Qt::Checked : state == 0 ? Qt::Unchecked : Qt::PartiallyChecked);
  refreshDeleteButton();
}

void ListFileViewController::refreshDeleteButton() { m_ui->deleteButton->setEnabled(m_selectAllButSt != 0); }

void ListFileViewController::deleteFiles() {
  if (m_isScan) return;
  auto* alert = new QMessageBox(m_mainWindow);
  alert->setAttribute(Qt::WA_DeleteOnClose);
  alert->setObjectName(QStringLiteral("deleteAlert"));
  alert->setText(QStringLiteral("Are you sure you want to delete all your selected files?"));
  alert->setInformativeText(QStringLiteral(" "));
  QPushButton* sure = alert->addButton(QStringLiteral("Sure"), QMessageBox::AcceptRole);
  alert->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
  alert->setDefaultButton(sure);
  alert->setWindowModality(Qt::WindowModal);
  connect(alert, &QMessageBox::finished, this,
          [this, alert, sure](int) { alertEnded(alert->clickedButton() == sure ? 1 : 0); });
  alert->open();
}

void ListFileViewController::alertEnded(int code) {
  if (code == 1) QTimer::singleShot(500, this, &ListFileViewController::doRemoveAction);
}

void ListFileViewController::doRemoveAction() {
  m_controller.deleteFilesWithDic(m_rootNodeArr);
  if (!m_controller.isRemoving()) return;  // nothing that may be removed is ticked
  m_progress = std::make_unique<ProgressWindowController>(m_mainWindow);
  m_progress->setDelegate(this);
  m_progress->show();
}

void ListFileViewController::changeProgressWithPoint(int32_t percent, const std::string& path) {
  if (m_progress) m_progress->changeProgressValue(percent, QFile::decodeName(QByteArray::fromStdString(path)));
}

void ListFileViewController::stopRemove() { m_controller.stopRemove(); }

}  // namespace twinsift::large
