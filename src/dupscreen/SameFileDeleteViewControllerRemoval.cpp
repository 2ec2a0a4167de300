// SPDX-License-Identifier: GPL-3.0-or-later
// The results page's removal, the padlock, reveal and preview.
//
// Threads: the worker only checks and removes the copies it was given
// (DuplicateRemover::removeCopy, with what the search saw of each copy and of
// the copy its group keeps, taken on the GUI thread when the removal starts). For each removed leaf it queues the tree update to the GUI thread and
// waits until that has run, so the trees, sizes and the selection only ever
// change on the GUI thread and one file at a time. When the screen goes away
// mid-removal the wait is abandoned and the queued updates are dropped.
#include <QFile>
#include <QLabel>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <unordered_set>

#include "dupengine/RemovalCopy.h"
#include "dupscreen/Animation.h"
#include "dupscreen/DuplicateOutlineModel.h"
#include "dupscreen/NodeData.h"
#include "dupscreen/PoofEffect.h"
#include "dupscreen/RemovalConfirmation.h"
#include "dupscreen/SameFileDeleteViewController.h"
#include "dupscreen/SameFileDeleteViewControllerDelegate.h"
#include "dupscreen/WorkerThreadRunner.h"
#include "platform/NotificationCenter.h"
#include "platform/PathText.h"
#include "platform/SystemLog.h"
#include "platform/Workspace.h"
#include "removal/DuplicateRemover.h"
#include "removal/OvAuthorization.h"
#include "settings/PreferenceViewController.h"
#include "ui_SameFileDeleteViewController.h"
#include "util/UtilityObject.h"
#include "widgets/ImageView.h"
#include "widgets/Localized.h"
#include "widgets/NewOutlineView.h"
#include "widgets/ReportSheet.h"
#include "widgets/Padlock.h"
#include "widgets/TCImageButton.h"
#include "widgets/TextImageButton.h"

namespace twinsift::dupscreen {

using dup::SimpleNodeData;
using dup::SimpleTreeNode;
using widgets::localized;
using widgets::localizedFormat;
using Node = std::shared_ptr<SimpleTreeNode>;

namespace {

size_t selectedLeaves(const dup::TreeNode& group) {
  size_t s = 0;
  for (size_t i = 0; i < group.numberOfChildren(); ++i) s += dataOf(group.childAtIndex(i).get())->selectNum ? 1 : 0;
  return s;
}

}  // namespace

struct SameFileDeleteViewController::RemovalTask {
  using Copy = removal::DuplicateRemover::Copy;
  struct Item {
    Copy copy;
    std::optional<Copy> kept;  // none: every copy of the group was chosen
  };
  std::vector<Node> leaves;  // the selection when the removal started
  std::vector<Item> items;   // what the search saw of them, read by the worker only
  // The copies that stayed, with the reason (worker writes, GUI reads after the end).
  std::vector<StayedCopy> stayed;
  std::function<void(const std::string&)> hook;
  removal::RemovalMode mode = removal::RemovalMode::Delete;
  uint64_t freed = 0;  // what the copies dealt with gave back (worker writes under `mutex`)
  std::atomic<bool> bStopDelTask{false};
  std::mutex mutex;
  std::condition_variable handled;
  size_t handedOver = 0, applied = 0;
  bool abandoned = false;  // the screen is going away

  void markApplied() {
    std::lock_guard lock(mutex);
    ++applied;
    handled.notify_all();
  }
};

// ---------------------------------------------------------------------------
// Removal

void SameFileDeleteViewController::removeBtnClicked() {
  if (!m_bSearchFinished || isRemoving() || m_alert || m_allSelectNumArr.empty()) return;
  // How many files and how much space, what becomes of them, and a button
  // that says what it does.
  std::vector<removal::DuplicateRemover::Copy> copies;
  for (const Node& leaf : m_allSelectNumArr.items()) copies.push_back(dup::copyForRemoval(*dataOf(leaf.get())));
  auto* box = new RemovalConfirmation(m_mainWindow, m_allSelectNumArr.size(), sizeText(m_allSelectNumArr.bytes()),
                                      settings::PreferenceViewController::getRemovalMode(),
                                      removal::DuplicateRemover::clonesSupported(copies));
  box->setWindowModality(Qt::WindowModal);
  box->setAttribute(Qt::WA_DeleteOnClose);
  m_alert = box;
  connect(box, &QMessageBox::finished, this, [this, box](int) {
    if (m_alert == box) m_alert = nullptr;
    const bool confirmed = box->clickedButton() == box->confirmButton();
    if (confirmed) m_removalMode = box->mode();
    alertEndedAContext(confirmed ? 1 : 0);
  });
  box->open();
}

RemovalConfirmation* SameFileDeleteViewController::currentConfirmation() const {
  return qobject_cast<RemovalConfirmation*>(m_alert.data());
}

void SameFileDeleteViewController::alertEndedAContext(int code) {
  if (code != 1) return;
  QTimer::singleShot(500, this, [this] { doRemoveDuplicateAction(); });
}

void SameFileDeleteViewController::doRemoveDuplicateAction() {
  if (isRemoving() || !m_bSearchFinished) return;
  m_ui->searchBtn->setEnabled(false);
  m_ui->openBtn->setButtonEnabled(false);
  m_ui->RevealFinder->setButtonEnabled(false);
  m_lockButton->setButtonEnabled(false);
  delDuplicateItems();
  m_ui->stopBtn->setButtonEnabled(false);
  // The puff at the trash button: its frame origin (bottom left) moved 215
  // right and 40 up, in the window.
  QWidget* trash = m_ui->trashBtn;
  if (QWidget* window = trash->window(); window && trash->parentWidget()) {
    const QPoint origin = trash->geometry().bottomLeft() + QPoint(215, -40);
    PoofEffect::show(window, trash->parentWidget()->mapTo(window, origin));
  }
}

void SameFileDeleteViewController::delDuplicateItems() {
  auto task = std::make_shared<RemovalTask>();
  task->leaves = m_allSelectNumArr.items();
  for (const Node& leaf : task->leaves) {
    RemovalTask::Item item{dup::copyForRemoval(*dataOf(leaf.get())), std::nullopt};
    // The copy this group keeps: its last leaf that is not chosen.
    if (auto group = leaf->nodeParent()) {
      for (size_t i = group->numberOfChildren(); i-- > 0;) {
        const SimpleNodeData* other = dataOf(group->childAtIndex(i).get());
        if (other && !other->selectNum) {
          item.kept = dup::copyForRemoval(*other);
          break;
        }
      }
    }
    task->items.push_back(std::move(item));
  }
  task->hook = m_removeHook;
  task->mode = m_removalMode;
  m_removal = task;
  m_delNodesArr.clear();
  m_removalSummary->clear();
  m_bSearchFinished = false;  // the buttons of this page and a new scan wait for deleteFinished()
  m_ui->outline->hide();
  m_ui->loadPathView->show();
  m_twRemoveDupFiles = std::make_unique<WorkerThreadRunner>(
      this,
      [this, task] {
        for (size_t i = 0; i < task->items.size(); ++i) {
          if (task->bStopDelTask) break;
          const RemovalTask::Item& item = task->items[i];
          if (task->hook) task->hook(item.copy.path);
          const removal::RemovalOutcome r =
              removal::DuplicateRemover::removeCopy(item.copy, item.kept ? &*item.kept : nullptr, {}, task->mode);
          std::unique_lock lock(task->mutex);
          if (!r.removed()) {
            // Stays selected, and is named when the removal ends.
            platform::NSLog("Duplicate not removed: %s: %s", item.copy.path.c_str(), r.describe().c_str());
            // Only a deletion falls back to the administrator session.
            const bool wantsRights = task->mode == removal::RemovalMode::Delete &&
                                     r.status != removal::RemovalOutcome::Status::Skipped &&
                                     (r.error == EACCES || r.error == EPERM);
            task->stayed.push_back({item.copy.path, r.describe(), wantsRights});
            continue;
          }
          task->freed += r.freed;
          if (task->abandoned) break;
          const size_t ticket = ++task->handedOver;
          QMetaObject::invokeMethod(
              this,
              [this, task, i] {
                if (task == m_removal) {
                  const Node& leaf = task->leaves[i];
                  deleteUpView(leaf);
                  m_delNodesArr.push_back(leaf);
                  refreshOutlineView(leaf);
                }
                task->markApplied();
              },
              Qt::QueuedConnection);
          task->handled.wait(lock, [&] { return task->applied >= ticket || task->abandoned; });
          if (task->abandoned) break;
        }
      },
      [this](WorkerThreadRunner* runner) { deleteFinished(runner); });
}

void SameFileDeleteViewController::deleteUpView(const Node& leaf) {
  const QString name = platform::decodePath(dataOf(leaf.get())->name);
  m_ui->nameTextStr->setText(
      m_ui->nameTextStr->fontMetrics().elidedText(name, Qt::ElideMiddle, m_ui->nameTextStr->maximumWidth()));
  m_ui->nameTextStr->setToolTip(name);
  m_ui->imageView->setImageName(QStringLiteral("loading_%1").arg(m_progressNum));
  m_progressNum = m_progressNum % 12 + 1;
  m_ui->loadPathView->update();
}

const Node& SameFileDeleteViewController::treeForCode(int32_t fileType) const {
  static const Node none;
  switch (fileType) {
    case 1: return m_docTreeNode;
    case 2: return m_musicTreeNode;
    case 3: return m_vedioTreeNode;
    case 4: return m_pkgTreeNode;
    case 5: return m_picTreeNode;
    case 6: return m_otherTreeNode;
    default: return none;
  }
}

void SameFileDeleteViewController::updateLeftSize(int32_t fileType, uint64_t size) {
  uint64_t* field = nullptr;
  switch (fileType) {
    case 1: field = &m_docmentSize; break;
    case 2: field = &m_musicSize; break;
    case 3: field = &m_vedioSize; break;
    case 4: field = &m_packageSize; break;
    case 5: field = &m_pictureSize; break;
    case 6: field = &m_otherSize; break;
    default: return;
  }
  *field = *field > size ? *field - size : 0;
}

void SameFileDeleteViewController::refreshOutlineView(const Node& leaf) {
  Node group = std::static_pointer_cast<SimpleTreeNode>(leaf->nodeParent());
  SimpleNodeData* g = dataOf(group.get());
  SimpleNodeData* l = dataOf(leaf.get());
  if (!g || !l) return;
  const uint64_t s = l->fileSize;
  g->fileSize = g->fileSize > s ? g->fileSize - s : 0;
  updateLeftSize(g->fileType, s);
  showSameFileSize();

  m_model->removeChildNode(group, leaf.get());
  const size_t n = group->numberOfChildren();
  if (n == 0) deleteParentNode(group);

  if (g->selectNum == 2) {
    if (n == 1) {
      // The last copy is no longer a duplicate: it leaves the category's size too.
      updateLeftSize(g->fileType, s);
      showSameFileSize();
      deleteParentNode(group);
    } else {
      const size_t selected = selectedLeaves(*group);
      g->selectNum = selected > 0 ? 2 : 0;
      setGroupText(g, selected, n);
    }
  }
  if (g->selectNum == 0) setGroupText(g, 0, n);
  if (g->selectNum == 1) setGroupText(g, n, n);
}

void SameFileDeleteViewController::deleteParentNode(const Node& group) {
  // Out of the whole tree and out of its category's tree, whichever is shown
  // (a selection may span categories).
  if (m_allTreeNode) m_model->removeChildNode(m_allTreeNode, group.get());
  if (const Node& category = treeForCode(dataOf(group.get())->fileType)) m_model->removeChildNode(category, group.get());
}

void SameFileDeleteViewController::deleteFinished(WorkerThreadRunner* runner) {
  if (runner != m_twRemoveDupFiles.get()) return;
  m_ui->stopBtn->show();
  m_ui->searchBtn->setEnabled(true);
  // The runner's thread has ended; delete it outside its own completion (or
  // with the screen).
  m_doneRemoval = std::move(m_twRemoveDupFiles);
  QTimer::singleShot(0, this, [this] { m_doneRemoval.reset(); });
  std::shared_ptr<RemovalTask> task = std::move(m_removal);

  // The trash frees nothing yet: the summary names what went there.
  uint64_t freed = task ? task->freed : 0;
  if (m_removalMode == removal::RemovalMode::Trash) {
    freed = 0;
    for (const Node& n : m_delNodesArr) freed += dataOf(n.get())->fileSize;
  }
  const std::vector<StayedCopy> stayed = task ? task->stayed : std::vector<StayedCopy>{};
  showRemovalSummary(m_delNodesArr.size(), freed, stayed.size(), m_isClickStopRemove);
  if (m_isClickStopRemove) {
    m_allSelectNumArr.clear();
  } else {
    std::unordered_set<const dup::TreeNode*> removed;
    for (const Node& n : m_delNodesArr) removed.insert(n.get());
    m_allSelectNumArr.removeIf([&removed](const Node& n) { return removed.count(n.get()) != 0; });
  }
  m_delNodesArr.clear();

  alertCanNotRemoveSome(stayed);

  changeAllSelectCheckBoxState();
  updateCheckBox();
  // updateCheckBox() clears the shown tree; a selection made under another
  // category goes too.
  for (const Node& leaf : m_allSelectNumArr.items()) {
    dataOf(leaf.get())->selectNum = 0;
    if (auto group = leaf->nodeParent()) {
      dataOf(group.get())->selectNum = 0;
      setGroupText(dataOf(group.get()), 0, group->numberOfChildren());
    }
  }
  m_allSelectNumArr.clear();

  m_isClickStopRemove = false;
  m_bSearchFinished = true;
  m_ui->loadPathView->hide();
  m_ui->outline->show();
  reloadOutline();
  m_ui->titleLabel->show();
  m_ui->searchBtn->setEnabled(true);
  m_ui->animation->hide();
  m_stopRemoveBtn->hide();
  m_ui->pathChoseBtn->setButtonEnabled(true);
  m_ui->openBtn->setButtonEnabled(true);
  m_ui->RevealFinder->setButtonEnabled(true);
  m_ui->openBtn->show();
  m_ui->RevealFinder->show();
  m_lockButton->setButtonEnabled(true);
  setRemoveButtonState();
  changeAllSelectCheckBoxState();
  setSelectCount();
}

void SameFileDeleteViewController::alertCanNotRemoveSome(const std::vector<StayedCopy>& stayed) {
  if (!m_allSelectNumArr.empty() && m_mainWindow) {
    // The padlock blinks, and the sheet speaks of rights, only when rights
    // are what kept a copy: a copy that changed since the search stays
    // whatever the padlock says.
    const bool wantsRights =
        std::any_of(stayed.begin(), stayed.end(), [](const StayedCopy& c) { return c.wantsRights; });
    if (wantsRights) m_ui->animation->startUnlockAnimation(m_lockButton);
    QStringList lines;
    for (const StayedCopy& c : stayed)
      lines << platform::decodePath(c.path) + QStringLiteral(" \u2014 ") + QString::fromStdString(c.reason);
    QString informative = stayed.size() == 1
                              ? localized("This file stayed where it was:")
                              : localizedFormat("These %lu files stayed where they were:", {QString::number(stayed.size())});
    if (wantsRights && !util::UtilityObject::getMyObject().isOpenLocked())
      informative = localized("Open the padlock to remove them with administrator rights.") + QLatin1Char(' ') + informative;
    auto* sheet = new widgets::ReportSheet(
        m_mainWindow,
        wantsRights ? localized("Some files that require admin access can't be removed!")
                    : removalTroubleHeadline(m_removalMode),
        informative, lines);
    m_alert = sheet;
    connect(sheet, &QDialog::finished, this, [this, sheet](int) {
      if (m_alert == sheet) m_alert = nullptr;
      alertDidEnd();
    });
    sheet->open();
  }
  reloadOutline();
}

void SameFileDeleteViewController::showRemovalSummary(size_t removed, uint64_t freed, size_t stayed, bool stopped) {
  QString line = removalSummaryLine(m_removalMode, removed, sizeText(freed));
  if (stayed == 1) line += QLatin1Char(' ') + localized("1 file stayed.");
  if (stayed > 1) line += QLatin1Char(' ') + localizedFormat("%lu files stayed.", {QString::number(stayed)});
  if (stopped) line = localized("Removal stopped.") + QLatin1Char(' ') + line;
  m_removalSummary->setText(line);
}

widgets::ReportSheet* SameFileDeleteViewController::currentReport() const {
  return qobject_cast<widgets::ReportSheet*>(m_alert.data());
}

void SameFileDeleteViewController::alertDidEnd() {
  m_ui->animation->stopUnlockAnimation(m_lockButton);
  drawLockButton();  // back to the padlock of the session's state
  setSelectCount();
}

void SameFileDeleteViewController::stopRemoveBtnClicked() {
  if (m_removal) m_removal->bStopDelTask = true;
  m_isClickStopRemove = true;
  m_ui->titleLabel->hide();
  m_ui->stopBtn->show();
  m_ui->animation->show();
  m_ui->pathChoseBtn->hide();
  m_ui->openBtn->hide();
  m_ui->RevealFinder->hide();
}

void SameFileDeleteViewController::stopRemovalForDestruction() {
  if (!m_removal) return;
  m_removal->bStopDelTask = true;
  {
    std::lock_guard lock(m_removal->mutex);
    m_removal->abandoned = true;
    m_removal->handled.notify_all();
  }
  m_twRemoveDupFiles.reset();  // waits for the file being removed
  m_removal.reset();
}

// ---------------------------------------------------------------------------
// Row actions

void SameFileDeleteViewController::RevealInFinderBtnClicked() {
  if (!m_bSearchFinished || m_openItemPath.empty()) return;
  platform::Workspace::selectFile(m_openItemPath, "Finder");
}

void SameFileDeleteViewController::openFinderBtnClicked() {
  if (!m_bSearchFinished || m_openItemPath.empty()) return;
  openViewNewLink();
}

void SameFileDeleteViewController::openViewNewLink() {
  if (m_delegate) m_delegate->pereviewFileWithFileNodePath(m_openItemPath);
}

// ---------------------------------------------------------------------------
// The padlock

void SameFileDeleteViewController::addLock() {
  m_lockButton = new widgets::TCImageButton(m_ui->btnBgView);
  m_lockButton->setGeometry(64, 16, 20, 20);
  m_lockButton->setCheckable(true);
  m_lockButton->setButtonEnabled(true);
  m_lockButton->setToolTip(localized("Click lock to get a higer privileges."));
  connect(m_lockButton, &QAbstractButton::clicked, this, [this] { unlockRigths(); });
  drawLockButton();
}

void SameFileDeleteViewController::drawLockButton() { widgets::padlock::draw(m_lockButton); }

void SameFileDeleteViewController::unlockRigths() {
  if (!m_bSearchFinished) {
    drawLockButton();  // undo the click's toggle
    return;
  }
  if (!widgets::padlock::toggle(m_lockButton)) reportRefusedRights();
}

void SameFileDeleteViewController::reportRefusedRights() {
  // A dismissed password dialog needs no word; a password that could not be
  // asked for at all does.
  using Refusal = removal::OvAuthorization::Refusal;
  const auto& session = removal::OvAuthorization::shareOvAuthorization();
  QString text;
  switch (session.lastRefusal()) {
    case Refusal::None:
    case Refusal::Dismissed: return;
    case Refusal::NoAgent:
      text = localized("No authentication agent is running, so administrator rights cannot be asked for.");
      break;
    case Refusal::NoAuthority:
      text = localized("The system's authorization service (polkit) cannot be reached, so administrator rights cannot be asked for.");
      break;
    case Refusal::NotAuthorized: text = localized("This account may not obtain administrator rights."); break;
    case Refusal::Failed: text = localized("Administrator rights could not be obtained."); break;
  }
  if (m_alert || !m_mainWindow) return;
  showSheet(text, QString::fromLocal8Bit(session.lastRefusalDetail()), localized("OK"), QString(), [](int) {});
}

void SameFileDeleteViewController::changeLockState() { drawLockButton(); }

}  // namespace twinsift::dupscreen
