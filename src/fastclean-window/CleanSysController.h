// SPDX-License-Identifier: GPL-3.0-or-later
// The fast-clean window "CleanSystem" and its run: the scan of the selected
// targets, then the deletion of what it found, with the status line, the
// current path and the bar, and at the end the summary of what was removed
// (and what stayed) for 5 s; 1 s later it posts "ShouldCloseWindow".
//
// Threads: everything here runs on the GUI thread. The scan and the deletion
// run one after the other on the controller's serial queue; their
// notifications are handled on that worker only to be handed to the GUI
// thread (MainThread::async), where they change the controller. The path
// line follows the latest item, one hop in flight at a time. The destructor
// stops observing, cancels, and waits for the worker to end, so a controller
// is freed only after its worker has joined; after a cancelled deletion it
// then shows the summary of what had gone.
//
// The opener (FastCleanLauncher) frees the controller on "ShouldCloseWindow",
// never from inside the controller's own calls.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "fastclean/CleanPlan.h"
#include "fastclean/CleanTargets.h"
#include "fastclean-window/FastCleanBubbleView.h"

class QDialog;
class QLabel;
class QProgressBar;

namespace Ui {
class CleanSystem;
}

namespace twinsift::fastclean {
class BrowseFolderOperation;
class DeleteFolderOperation;
class OperationQueue;
}  // namespace twinsift::fastclean

namespace twinsift::widgets {
class TCImageButton;
class TextImageButton;
}  // namespace twinsift::widgets

namespace twinsift::cleanwindow {



class CleanSysController : public QObject {
  Q_OBJECT
  Q_PROPERTY(double progressVal READ progressVal NOTIFY progressValChanged)
  Q_PROPERTY(QString curDeleteFile READ curDeleteFile NOTIFY curDeleteFileChanged)
  Q_PROPERTY(QString showFixedText READ showFixedText NOTIFY showFixedTextChanged)

 public:
  enum class Stage { Ready, Scanning, Deleting, Finished, Closed };

  // A controller for the selected targets, its window loaded but not shown;
  // nullptr when nothing is selected or no folder was found: the
  // "NO_FOLDER_CONTENT" bubble shows then and "ShouldCloseWindow" is posted.
  static std::unique_ptr<CleanSysController> init();
  ~CleanSysController() override;

  void resetStatus();
  void readSettings();
  // Shows the window; the first time it also starts the scan (windowDidLoad).
  void showWindow();
  // The cancel button: stops the run and asks to close the window at once.
  void stopFastClean();

  double progressVal() const { return m_progressVal; }
  QString curDeleteFile() const { return m_curDeleteFile; }
  QString showFixedText() const { return m_showFixedText; }

  QObject* delegate() const { return m_delegate; }
  void setDelegate(QObject* delegate) { m_delegate = delegate; }

  QDialog* window() const;
  widgets::TextImageButton* cancelBtn() const;
  QProgressBar* delProgress() const;
  QLabel* cancelIndicator() const { return m_cancelIndicator; }
  QLabel* fixedText() const;
  QLabel* curFileName() const;
  widgets::TCImageButton* lockButton() const { return m_lockButton; }
  const std::vector<fastclean::CleanRoot>& foldersArr() const { return m_foldersArr; }
  uint64_t totalSize() const { return m_totalSize; }
  uint64_t fileCount() const { return m_fileCount; }
  Stage stage() const { return m_stage; }
  // What the deletion removed and what stayed (empty before it ran).
  fastclean::CleanSummary summary() const;
  FastCleanBubbleView* bubbleView() const { return m_bubbleView; }

  // How long the summary shows and the pause after it (5 s and 1 s).
  struct Timing {
    std::chrono::milliseconds bubble{5000};
    std::chrono::milliseconds pause{1000};
  };
  static Timing timing();
  static void setTimingForTesting(Timing timing);

  // The summary texts: "CLEAN_FILES_COUNT n", "CLEAN_FILES_SIZE x" and, when
  // something stayed, how much.
  static QStringList summaryLines(const fastclean::CleanSummary& summary);
  // Shows `lines` for the bubble time: through the desktop's notification
  // server when there is one, else as our own bubble (returned then).
  static FastCleanBubbleView* showSummary(const QStringList& lines);

 signals:
  void progressValChanged(double value);
  void curDeleteFileChanged(const QString& path);
  void showFixedTextChanged(const QString& text);

 private:
  struct Shared;
  CleanSysController();

  void windowDidLoad();
  void registerNotifications();
  void unRegisterNotification();
  // The GUI thread's side of the notifications.
  void handleScanFinish(std::shared_ptr<const fastclean::CleanPlan> plan, uint64_t size, uint64_t count);
  void handleBeginFastClean();
  void applyPending();
  void handleFinishClean();
  void handleCancelClean();
  void showCleanFinishBubble(const fastclean::CleanSummary& summary);
  // Posts "ShouldCloseWindow" when the summary and the pause are over.
  void timerCloseWindow();

  // The padlock for the system targets.
  void addLock();
  void drawLockButton();
  void unlockRigths();
  void changeLockState();

  void setProgressVal(double value);
  void setCurDeleteFile(const QString& path);
  void setShowFixedText(const QString& text);
  void setIndeterminate(bool indeterminate);

  QObject* m_delegate = nullptr;
  std::unique_ptr<QDialog> m_window;
  std::unique_ptr<Ui::CleanSystem> m_ui;
  QLabel* m_cancelIndicator = nullptr;
  QTimer m_indicatorTimer;
  int m_indicatorFrame = 0;
  widgets::TCImageButton* m_lockButton = nullptr;
  std::vector<fastclean::CleanRoot> m_foldersArr;
  uint64_t m_totalSize = 0;
  uint64_t m_fileCount = 0;
  double m_progressVal = 0;
  QString m_curDeleteFile;
  QString m_showFixedText;
  Stage m_stage = Stage::Ready;
  bool m_loaded = false;
  QTimer timer;  // the summary's time and the pause, then "ShouldCloseWindow"
  QPointer<FastCleanBubbleView> m_bubbleView;
  std::shared_ptr<Shared> m_shared;
  std::shared_ptr<fastclean::BrowseFolderOperation> m_scan;
  std::shared_ptr<fastclean::DeleteFolderOperation> m_deletion;
  std::unique_ptr<fastclean::OperationQueue> queue;  // last: joined first
};

}  // namespace twinsift::cleanwindow
