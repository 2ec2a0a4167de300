// SPDX-License-Identifier: GPL-3.0-or-later
#include "fastclean-window/CleanSysController.h"

#include <QDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>
#include <mutex>

#include "fastclean-window/FastCleanBubbleView.h"
#include "fastclean/BrowseFolderOperation.h"
#include "fastclean/DeleteFolderOperation.h"
#include "fastclean/FastCleanNotifications.h"
#include "fastclean/OperationQueue.h"
#include "fastclean/UtilityFunctionOfData.h"
#include "platform/DesktopNotifier.h"
#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"
#include "platform/PathText.h"
#include "removal/OvAuthorization.h"
#include "ui_CleanSystem.h"
#include "util/UtilityFunction.h"
#include "util/UtilityObject.h"
#include "widgets/Images.h"
#include "widgets/Localized.h"
#include "widgets/PageLook.h"
#include "widgets/Padlock.h"
#include "widgets/TCImageButton.h"
#include "widgets/TextImageButton.h"

namespace twinsift::cleanwindow {

namespace notes = fastclean::notes;
using platform::MainThread;
using platform::Notification;
using platform::NotificationCenter;
using widgets::localized;

namespace {

// Drives one cleaning run from its window: it scans the selected folders, deletes what the scan
// planned, then reports a summary. init() builds the controller and showWindow() starts the scan
// on the operation queue. Worker notifications are turned into calls on the GUI thread, where
// m_stage decides whether they still count: Scanning leads to Deleting and then Finished, while
// the user's cancel leads to Closed. The controller does not close its window itself but posts
// "ShouldCloseWindow". The setters for progress, path and text emit signals that the widgets
// follow.
CleanSysController::Timing g_timing;

// The window: closing it (its close button, Escape) is the cancel button.
class CleanWindow final : public QDialog {
 public:
  explicit CleanWindow(std::function<void()> onCancel)
      : QDialog(nullptr, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
        m_onCancel(std::move(onCancel)) {}
  // Does not call QDialog::reject(), so Escape leaves the window open until the controller's owner
  // is told to close it.
  void reject() override { m_onCancel(); }

 protected:
  void closeEvent(QCloseEvent* event) override {
    // Spontaneous events come from the window system, such as the title bar's close button. They
    // are refused and turned into a cancel; a close() made by code goes on to QDialog.
    if (event->spontaneous()) {
      event->ignore();
      m_onCancel();
      return;
    }
    QDialog::closeEvent(event);
  }

 private:
  std::function<void()> m_onCancel;
};

}  // namespace

// What the worker's handlers share with the GUI thread: the latest path,
// whether a hop to apply it is queued, and the controller (GUI thread only;
// null once it is gone).
struct CleanSysController::Shared {
  // Guards path and posted, which both threads touch.
  std::mutex mutex;
  std::string path;
  bool posted = false;
  CleanSysController* self = nullptr;

  // Worker: keeps `p` as the latest path and queues one hop for it.
  static void note(const std::shared_ptr<Shared>& s, std::string p) {
    {
      std::lock_guard lock(s->mutex);
      s->path = std::move(p);
      // A hop already queued will pick up the newest path, so a thousand files reported before the
      // GUI thread gets round to it cost one hop, and only the last path is shown.
      if (s->posted) return;
      s->posted = true;
    }
    MainThread::async([s] {
      if (s->self) s->self->applyPending();
    });
  }
};

CleanSysController::Timing CleanSysController::timing() { return g_timing; }
void CleanSysController::setTimingForTesting(Timing timing) { g_timing = timing; }

// Returns null when no folder is selected, after telling the user and posting the close request.
// The worker's notifications are registered only for a controller that has something to clean.
std::unique_ptr<CleanSysController> CleanSysController::init() {
  std::unique_ptr<CleanSysController> controller(new CleanSysController());
  controller->resetStatus();
  controller->readSettings();
  auto& center = NotificationCenter::defaultCenter();
  if (controller->m_foldersArr.empty()) {
    showSummary({localized("NO_FOLDER_CONTENT")});
    center.post("ShouldCloseWindow");
    center.post("refMenuItemWhenDeleteAndAdd");
    return nullptr;
  }
  center.post("refMenuItemWhenDeleteAndAdd");
  controller->registerNotifications();
  return controller;
}

CleanSysController::CleanSysController()
    : m_ui(std::make_unique<Ui::CleanSystem>()),
      m_shared(std::make_shared<Shared>()),
      queue(std::make_unique<fastclean::OperationQueue>()) {
  m_shared->self = this;
  m_window = std::make_unique<CleanWindow>([this] { stopFastClean(); });
  m_ui->setupUi(m_window.get());
  m_window->setWindowTitle(localized("Fast Clean"));
  m_window->setStyleSheet(QStringLiteral(
      "#contentView { border: 1px solid rgb(218, 223, 235); }"
      "QProgressBar { background: rgb(228, 232, 240); border: none; border-radius: 3px; }"
      "QProgressBar::chunk { background: rgb(52, 120, 246); border-radius: 3px; }"));
  m_ui->fastCleanImage->setPixmap(widgets::Images::pixmap("trash", QSize(36, 36), m_window->devicePixelRatioF()));
  m_ui->fixedText->setFont(widgets::pixelFont(15, true));
  m_ui->fixedText->setStyleSheet(widgets::textColorSheet());
  m_ui->curFileName->setFont(widgets::pixelFont(12));
  m_ui->curFileName->setStyleSheet(widgets::mutedColorSheet());

  auto* cancel = m_ui->cancelBtn;
  cancel->setImageFromFileNormalName("btn_sec", "btn_sec_press", "btn_sec_hover", "btn_sec_disable");
  cancel->setButtonEnabled(true);
  cancel->setTextWithName(localized("Cancel"));
  connect(cancel, &QAbstractButton::clicked, this, &CleanSysController::stopFastClean);

  // The bar and the two lines follow the properties.
  connect(this, &CleanSysController::progressValChanged, m_ui->delProgress,
          [this](double v) { m_ui->delProgress->setValue(static_cast<int>(v * 10.0)); });
  connect(this, &CleanSysController::showFixedTextChanged, m_ui->fixedText, &QLabel::setText);
  connect(this, &CleanSysController::curDeleteFileChanged, m_ui->curFileName, [this](const QString& path) {
    m_ui->curFileName->setToolTip(path);
    // The width has a floor of 300 pixels, so a label that is still narrow does not cut the path
    // down to almost nothing. The tool tip keeps the full path.
    m_ui->curFileName->setText(m_ui->curFileName->fontMetrics().elidedText(
        path, Qt::ElideMiddle, std::max(m_ui->curFileName->width(), 300)));
  });

  timer.setSingleShot(true);
  connect(&timer, &QTimer::timeout, this, &CleanSysController::timerCloseWindow);
  // Registered apart from the run's notifications: unRegisterNotification() leaves it in place,
  // and the destructor removes it.
  NotificationCenter::defaultCenter().addObserver(this, "changeLockState",
                                                  [this](const Notification&) { changeLockState(); });
}

CleanSysController::~CleanSysController() {
  m_shared->self = nullptr;  // hops still queued find no controller
  NotificationCenter::defaultCenter().removeObserver(this);  // waits for handlers running on the worker
  // Closed with a deletion present means the user cancelled midway. stopFastClean() shows no
  // summary, so it is shown from here.
  const bool cancelledWhileDeleting = m_deletion && m_stage == Stage::Closed;
  queue.reset();  // cancels and joins the worker
  // Read only after the worker has been joined, when the counts can no longer change.
  if (cancelledWhileDeleting) showSummary(summaryLines(m_deletion->summary()));
}

// Runs in init() and again in windowDidLoad(). Emptying the folder list matters because
// readSettings() appends: without it, the second reading would list each folder twice.
void CleanSysController::resetStatus() {
  m_totalSize = m_fileCount = 0;
  m_foldersArr.clear();
  m_foldersArr.reserve(10);
  m_ui->fixedText->setVisible(true);
  setProgressVal(0);
  setShowFixedText(localized("Scanning system..."));
}

void CleanSysController::readSettings() {
  auto items = fastclean::UtilityFunctionOfData::getMyData().readerTxtForSettingValue();
  fastclean::CleanTargets::appendSelectedFolders(items.get(), m_foldersArr);
}

// The first call loads the window and starts the scan; later calls only bring it to the front. If
// loading finds nothing to clean, the stage is already Closed and the window is not shown.
void CleanSysController::showWindow() {
  if (!m_loaded) {
    m_loaded = true;
    windowDidLoad();
  }
  if (m_stage == Stage::Closed) return;
  m_window->show();
  m_window->raise();
  m_window->activateWindow();  // a focus-stealing guard may refuse it
}

void CleanSysController::windowDidLoad() {
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    m_window->move(area.center() - QPoint(m_window->width() / 2, m_window->height() / 2));
  }
  resetStatus();

  // Shown in the cancel button's place while a cancel is under way.
  m_cancelIndicator = new QLabel(m_ui->contentView);
  m_cancelIndicator->setFixedSize(28, 28);
  m_cancelIndicator->hide();
  m_ui->buttonRow->addWidget(m_cancelIndicator);
  m_indicatorTimer.setInterval(80);
  connect(&m_indicatorTimer, &QTimer::timeout, this, [this] {
    // Steps through frames 1 to 12 and back to 1: 0 gives 1, 11 gives 12, 12 gives 1. At 80 ms a
    // frame, one round takes 960 ms.
    m_indicatorFrame = m_indicatorFrame % 12 + 1;
    m_cancelIndicator->setPixmap(widgets::Images::pixmap(QStringLiteral("loading_%1").arg(m_indicatorFrame),
                                                         QSize(28, 28), m_window->devicePixelRatioF()));
  });
  m_ui->cancelBtn->show();
  setIndeterminate(true);

  // Reads the selection afresh, as it may differ from what init() saw; addLock() below depends on
  // this list.
  readSettings();
  addLock();
  if (m_foldersArr.empty()) {  // the selection changed since init()
    m_stage = Stage::Closed;
    showSummary({localized("NO_FOLDER_CONTENT")});
    NotificationCenter::defaultCenter().post("ShouldCloseWindow");
    return;
  }
  m_stage = Stage::Scanning;
  queue->cancelAllOperations();
  // m_scan is assigned before the operation is queued, because the scan's finish handler reads it
  // on the worker.
  m_scan = std::make_shared<fastclean::BrowseFolderOperation>(m_foldersArr);
  queue->addOperation(m_scan);
}

void CleanSysController::registerNotifications() {
  auto& center = NotificationCenter::defaultCenter();
  // The handlers hold the shared state rather than rely on the controller, so a hop that runs
  // after the controller's end finds self null and does nothing.
  std::shared_ptr<Shared> s = m_shared;
  // These run on the worker: they only hand over to the GUI thread.
  center.addObserver(this, notes::kScanSingleFolder,
                     [s](const Notification& n) { Shared::note(s, n.info<std::string>(notes::kFolderPath)); });
  // The one handler here that also captures the controller, for m_scan. That holds because the
  // destructor's removeObserver waits for running handlers before the members go.
  center.addObserver(this, notes::kScanOperationFinish, [this, s](const Notification& n) {
    // The scan's plan is whole now; read it on this thread, as it asks.
    std::shared_ptr<const fastclean::CleanPlan> plan = m_scan ? m_scan->plan() : nullptr;
    const uint64_t size = n.info<uint64_t>(notes::kFolderSize);
    const uint64_t count = n.info<uint64_t>(notes::kFileCount);
    MainThread::async([s, plan, size, count] {
      if (s->self) s->self->handleScanFinish(plan, size, count);
    });
  });
  center.addObserver(this, notes::kBeginFastClean, [s](const Notification&) {
    MainThread::async([s] {
      if (s->self) s->self->handleBeginFastClean();
    });
  });
  // Failures are noted like successes: both move the shown path and the progress on.
  for (const char* name : {notes::kDeleteFileSuccess, notes::kDeleteFileFailed})
    center.addObserver(this, name,
                       [s](const Notification& n) { Shared::note(s, n.info<std::string>(notes::kFilePath)); });
  center.addObserver(this, notes::kFastCleanFinish, [s](const Notification&) {
    MainThread::async([s] {
      if (s->self) s->self->handleFinishClean();
    });
  });
  center.addObserver(this, notes::kFastCleanCanceled, [s](const Notification&) {
    MainThread::async([s] {
      if (s->self) s->self->handleCancelClean();
    });
  });
}

void CleanSysController::unRegisterNotification() {
  auto& center = NotificationCenter::defaultCenter();
  // Must name the same notifications as registerNotifications(); one left out would keep its
  // handler until the destructor runs.
  for (const char* name : {notes::kScanSingleFolder, notes::kScanOperationFinish, notes::kBeginFastClean,
                           notes::kDeleteFileSuccess, notes::kDeleteFileFailed, notes::kFastCleanFinish,
                           notes::kFastCleanCanceled})
    center.removeObserver(this, name);
}

void CleanSysController::handleScanFinish(std::shared_ptr<const fastclean::CleanPlan> plan, uint64_t size,
                                          uint64_t count) {
  // A finish that was already queued when the user cancelled arrives in stage Closed and is
  // dropped here, so no deletion starts after a cancel.
  if (m_stage != Stage::Scanning || !plan) return;
  m_totalSize = size;
  m_fileCount = count;
  queue->cancelAllOperations();
  m_deletion = std::make_shared<fastclean::DeleteFolderOperation>(std::move(plan));
  // Set before the deletion is queued, since the handlers for its begin and finish ignore any
  // other stage.
  m_stage = Stage::Deleting;
  queue->addOperation(m_deletion);
}

void CleanSysController::handleBeginFastClean() {
  if (m_stage != Stage::Deleting) return;
  // The number of items is known from here on, so the bar changes from busy to measured.
  setIndeterminate(false);
  if (!m_foldersArr.empty()) setShowFixedText(localized("Deleting items..."));
  // The deletion took the session as it was when it began.
  if (m_lockButton) m_lockButton->setButtonEnabled(false);
}

void CleanSysController::applyPending() {
  std::string path;
  {
    std::lock_guard lock(m_shared->mutex);
    // The path is taken and posted is cleared under one lock. A path noted after that queues a new
    // hop, so the latest one is not lost.
    path = std::move(m_shared->path);
    m_shared->posted = false;
  }
  if (m_stage == Stage::Closed || m_stage == Stage::Finished) return;
  // An empty path leaves the last one on show.
  if (!path.empty()) setCurDeleteFile(platform::decodePath(path));
  // By items dealt with: the bytes may all be 0.
  if (m_stage == Stage::Deleting && m_deletion) setProgressVal(m_deletion->progressVal());
}

void CleanSysController::handleFinishClean() {
  if (m_stage != Stage::Deleting) return;
  // Must come before the stage changes: applyPending() returns at once in Finished, and the last
  // path would not be shown.
  applyPending();
  m_stage = Stage::Finished;
  unRegisterNotification();
  setIndeterminate(false);
  setProgressVal(100);
  m_ui->cancelBtn->hide();
  m_cancelIndicator->hide();
  if (m_lockButton) m_lockButton->setButtonEnabled(false);
  showCleanFinishBubble(m_deletion->summary());
}

void CleanSysController::handleCancelClean() {
  // The user's cancel closes the window at once; a cancel from elsewhere
  // ends the run with the summary of what went so far.
  if (m_stage == Stage::Closed || m_stage == Stage::Finished) return;
  // Remembered before the stage is overwritten, as it decides the ending: a cancelled deletion has
  // a summary to show, while a cancelled scan has removed nothing and just asks for the window to
  // close.
  const bool deleting = m_stage == Stage::Deleting;
  m_stage = Stage::Finished;
  unRegisterNotification();
  setIndeterminate(false);
  setProgressVal(100);
  m_ui->cancelBtn->hide();
  if (deleting) {
    showCleanFinishBubble(m_deletion->summary());
  } else {
    NotificationCenter::defaultCenter().post("ShouldCloseWindow");
  }
}

void CleanSysController::stopFastClean() {
  // The cancel button, Escape and the title bar's close button all lead here, so a second cancel,
  // or one after the run has ended, does nothing.
  if (m_stage == Stage::Closed || m_stage == Stage::Finished) return;
  // Set first, so that notifications still on their way from the worker are ignored. It also tells
  // the destructor to show the summary if a deletion was under way.
  m_stage = Stage::Closed;
  setIndeterminate(false);
  setProgressVal(100);
  setShowFixedText(localized("Closing..."));
  m_ui->cancelBtn->hide();
  // The indicator is made in windowDidLoad(), so it is null if the cancel comes before the window
  // was first shown.
  if (m_cancelIndicator) {
    m_cancelIndicator->show();
    m_indicatorTimer.start();
  }
  queue->cancelAllOperations();
  NotificationCenter::defaultCenter().post("ShouldCloseWindow");
}

// All zeros or defaults until a deletion has been created.
fastclean::CleanSummary CleanSysController::summary() const {
  return m_deletion ? m_deletion->summary() : fastclean::CleanSummary{};
}

QStringList CleanSysController::summaryLines(const fastclean::CleanSummary& summary) {
  QStringList lines{
      localized("CLEAN_FILES_COUNT") + QLatin1Char(' ') + QString::number(summary.removedCount),
      localized("CLEAN_FILES_SIZE") + QLatin1Char(' ') +
          QString::fromStdString(util::UtilityFunction::convertVolSpace(summary.removedBytes))};
  // The third line appears only when something stayed: 5 removed and 0 stayed gives two lines, 5
  // and 2 gives three.
  if (summary.stayedCount > 0)
    lines << widgets::localizedFormat(
        "Not removed: %@ items, %@",
        {QString::number(summary.stayedCount),
         QString::fromStdString(util::UtilityFunction::convertVolSpace(summary.stayedBytes))});
  return lines;
}

// Tries a desktop notification first and falls back to a bubble of its own if that is not
// accepted. The result is therefore null whenever the desktop shows the text, and callers must
// allow for that.
FastCleanBubbleView* CleanSysController::showSummary(const QStringList& lines) {
  const int ms = static_cast<int>(g_timing.bubble.count());
  if (platform::DesktopNotifier::shared().notify(localized("Fast Clean"), lines.join(QLatin1Char('\n')), ms))
    return nullptr;
  return FastCleanBubbleView::showText(lines, g_timing.bubble);
}

void CleanSysController::showCleanFinishBubble(const fastclean::CleanSummary& summary) {
  m_bubbleView = showSummary(summaryLines(summary));
  // Counts the bubble's time plus a pause, so the request to close the window comes after the
  // summary's time is up. The timer fires once.
  timer.setInterval(g_timing.bubble + g_timing.pause);
  timer.start();
}

void CleanSysController::timerCloseWindow() { NotificationCenter::defaultCenter().post("ShouldCloseWindow"); }

// ---------------------------------------------------------------------------
// The padlock: only when a system target is selected, whose files the user
// may not remove. It opens the same administrator session as the Duplicate
// File Finder's and keeps in step with it through "changeLockState".

void CleanSysController::addLock() {
  bool system = false;
  for (const auto& root : m_foldersArr)
    if (const auto* target = fastclean::CleanTargets::targetOfKind(root.kind)) system = system || target->systemOwned;
  if (!system) {
    m_ui->lockSlot->hide();
    return;
  }
  // A button made earlier is kept, so calling this again does not stack a second one or connect
  // its click twice.
  if (m_lockButton) return;
  m_lockButton = new widgets::TCImageButton(m_ui->lockSlot);
  m_lockButton->setGeometry(0, 0, 20, 20);
  m_lockButton->setCheckable(true);
  m_lockButton->setButtonEnabled(true);
  m_lockButton->setToolTip(localized("Open the lock to clean the system folders too."));
  connect(m_lockButton, &QAbstractButton::clicked, this, [this] { unlockRigths(); });
  m_ui->lockSlot->show();
  drawLockButton();
}

void CleanSysController::drawLockButton() { widgets::padlock::draw(m_lockButton); }

void CleanSysController::unlockRigths() { widgets::padlock::toggle(m_lockButton); }

void CleanSysController::changeLockState() { drawLockButton(); }

// ---------------------------------------------------------------------------

QDialog* CleanSysController::window() const { return m_window.get(); }
widgets::TextImageButton* CleanSysController::cancelBtn() const { return m_ui->cancelBtn; }
QProgressBar* CleanSysController::delProgress() const { return m_ui->delProgress; }
QLabel* CleanSysController::fixedText() const { return m_ui->fixedText; }
QLabel* CleanSysController::curFileName() const { return m_ui->curFileName; }

// Keeps the value within 0 to 100, so -5 becomes 0 and 130 becomes 100. An unchanged value emits
// nothing, which spares the bar needless updates.
void CleanSysController::setProgressVal(double value) {
  if (!(value >= 0)) value = 0;  // NaN too
  value = std::min(value, 100.0);
  if (value == m_progressVal) return;
  m_progressVal = value;
  emit progressValChanged(value);
}

void CleanSysController::setCurDeleteFile(const QString& path) {
  if (path == m_curDeleteFile) return;
  // Stored before the signal goes out, so a slot that reads the property sees the new path.
  m_curDeleteFile = path;
  emit curDeleteFileChanged(path);
}

void CleanSysController::setShowFixedText(const QString& text) {
  if (text == m_showFixedText) return;
  m_showFixedText = text;
  emit showFixedTextChanged(text);
}

void CleanSysController::setIndeterminate(bool indeterminate) {
  // A range of 0 to 0 makes QProgressBar show its busy animation. Otherwise the bar counts tenths
  // of a percent, so 42.5 is shown as 425 of 1000.
  m_ui->delProgress->setRange(0, indeterminate ? 0 : 1000);
  // The value is put back by hand: setProgressVal() emits nothing for an unchanged value, so the
  // bar would not otherwise recover it after the busy range.
  if (!indeterminate) m_ui->delProgress->setValue(static_cast<int>(m_progressVal * 10.0));
}

}  // namespace twinsift::cleanwindow
