// SPDX-License-Identifier: GPL-3.0-or-later
// The fast-clean window offscreen on fixture targets: the whole run from the
// scan to the summary and "ShouldCloseWindow", cancel during the scan and
// during the deletion, the summary through a stand-in notification server on
// a private session bus, and our own bubbles without one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QWidget>
#include <atomic>
#include <future>

#include "fastclean-window/CleanSysController.h"
#include "fastclean-window/FastCleanBubbleView.h"
#include "fastclean-window/FastCleanLauncher.h"
#include "fastclean/CleanFixture.h"
#include "platform/DesktopNotifier.h"
#include "platform/MainThread.h"
#include "settings/DefaultsKeys.h"
#include "support/FreshSettings.h"
#include "util/UtilityObject.h"
#include "widgets/TCImageButton.h"
#include "widgets/TextImageButton.h"

using namespace twinsift;
using cleanwindow::CleanSysController;
using cleanwindow::FastCleanBubbleView;
using cleanwindow::FastCleanLauncher;
namespace notes = fastclean::notes;

namespace {

// Runs the fast-clean window from the launcher to its release on a small cache folder, with a
// private message bus so that the desktop's own notifications stay out of it. The work reports to
// the main thread, so a test has to spin the event loop until the controller finishes or is
// released. The cancel tests hold the worker inside a notification until the main thread has
// cancelled, which fixes the moment without sleeping. Bubble counters, timings and the notifier's
// connection are shared by the whole process, so the tests set them before use.
extern "C" char** environ;

// A child process with its standard input and output on pipes; killed and
// reaped when destroyed.
class Child {
 public:
  Child(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv = {}) {
    int in[2], out[2];
    // Close-on-exec keeps these ends out of other children. A stray copy of a write end would keep
    // its reader from ever seeing the end.
    EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // The copies made by dup2 do not carry close-on-exec, so the child keeps the pipes as 0 and 1
    // only. Its standard error stays the test's own.
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    for (const auto& e : extraEnv) env.push_back(e);
    // These arrays only point into the strings of argv and env, which must not change or go away
    // before the spawn. Both end with a null pointer, as exec requires.
    std::vector<char*> a, v;
    for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
    a.push_back(nullptr);
    for (const auto& s : env) v.push_back(const_cast<char*>(s.c_str()));
    v.push_back(nullptr);
    // Searches PATH for the program and returns an error number instead of setting errno. On
    // failure ok() is false and there is no process to reap.
    m_ok = ::posix_spawnp(&m_pid, a[0], &fa, nullptr, a.data(), v.data()) == 0;
    // The child has its own copies now, so the parent closes its ends below. If it kept the write
    // end of the output, readLine would wait instead of seeing the end.
    posix_spawn_file_actions_destroy(&fa);
    ::close(in[0]);
    ::close(out[1]);
    m_in = in[1];
    m_out = out[0];
  }
  // Closing the input first lets a child that reads it finish by itself. waitpid then blocks until
  // the process is gone, so the child has to end on SIGTERM.
  ~Child() {
    ::close(m_in);
    // Without a child there is nothing to signal, and a pid of -1 would send the signal to every
    // process the user may reach.
    if (m_ok) {
      ::kill(m_pid, SIGTERM);
      int status;
      ::waitpid(m_pid, &status, 0);
    }
    ::close(m_out);
  }
  bool ok() const { return m_ok; }
  // The next line of its output; empty at its end (or after a minute, a
  // guard against a hang, not a timing).
  std::string readLine() {
    while (true) {
      // One read can bring several lines, so the buffer is searched before the pipe is touched.
      // From "ready\nnotify" this returns "ready" and keeps "notify" for the next call.
      auto nl = m_buffer.find('\n');
      if (nl != std::string::npos) {
        std::string line = m_buffer.substr(0, nl);
        m_buffer.erase(0, nl + 1);
        return line;
      }
      pollfd p{m_out, POLLIN, 0};
      // Zero is the timeout and a negative value an error; both end as an empty line. The minute
      // starts again with each wait for more bytes.
      if (::poll(&p, 1, 60000) <= 0) return {};
      char buf[512];
      ssize_t n = ::read(m_out, buf, sizeof buf);
      // At the end of the output, text without a closing line break is dropped.
      if (n <= 0) return {};
      m_buffer.append(buf, static_cast<size_t>(n));
    }
  }

 private:
  pid_t m_pid = -1;
  bool m_ok = false;
  int m_in = -1, m_out = -1;
  std::string m_buffer;
};

// A private session bus: dbus-daemon started for the test.
class PrivateBus {
 public:
  // With --nofork the daemon stays the process that was spawned, so Child can end it. It prints
  // its address as the first line; the address stays empty if the daemon cannot be started, which
  // the tests check first.
  PrivateBus() : m_daemon({"dbus-daemon", "--session", "--nofork", "--print-address"}) {
    if (m_daemon.ok()) m_address = m_daemon.readLine();
  }
  const std::string& address() const { return m_address; }
  // Qt keeps connections by name and hands back the existing one when a name is in use. A second
  // connection to the bus therefore needs a name of its own.
  QDBusConnection connect(const char* name) {
    return QDBusConnection::connectToBus(QString::fromStdString(m_address), QString::fromLatin1(name));
  }

 private:
  Child m_daemon;
  std::string m_address;
};

// Runs the event loop until `done` (a guard of a minute against a hang).
bool spinUntil(const std::function<bool()>& done) {
  QDeadlineTimer guard(60000);
  while (!done() && !guard.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  // Asked once more after the loop, so a condition met in the last round still counts as success.
  return done();
}

// Saves a picture only when the environment names a folder for it; a null widget is skipped, so
// callers need not check.
void saveScreen(QWidget* w, const char* name) {
  const QByteArray dir = qgetenv("TWINSIFT_SCREENS");
  if (dir.isEmpty() || !w) return;
  w->grab().save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + QLatin1String(name) + QLatin1String(".png"));
}

class CleanWindow : public test::CleanFixture {
 protected:
  void SetUp() override {
    test::CleanFixture::SetUp();
    auto& d = platform::UserDefaults::standardUserDefaults();
    // All targets are switched off explicitly and one is switched on again, so the outcome does
    // not hang on the settings' defaults.
    for (const char* key : {settings::keys::kSystemCaches, settings::keys::kUserCaches, settings::keys::kSystemLogs,
                            settings::keys::kUserLogs, settings::keys::kUserTrash, settings::keys::kUserDownloads})
      d.setInteger(key, 0);
    d.setInteger(settings::keys::kUserCaches, 1);
    // Three pieces at the top of the cache: two files and a folder. With c.png inside the folder,
    // a full run removes four items.
    m_cache = m_home.path() + "/.cache";
    m_home.write(".cache/a.bin", std::string(5000, 'a'));
    m_home.write(".cache/b.bin", std::string(6000, 'b'));
    m_home.write(".cache/thumbs/c.png", std::string(7000, 'c'));
    // Notifications go to a bus of ours with no server on it, unless a test says otherwise.
    platform::DesktopNotifier::shared().setConnectionForTesting(m_bus.connect("plain"));
    // No delays, so a run ends as soon as its work is done. Tests that need the normal times put
    // them back with an empty value.
    CleanSysController::setTimingForTesting({std::chrono::milliseconds(0), std::chrono::milliseconds(0)});
    // The counters belong to a shared object, and an earlier test may have left a bubble open.
    util::UtilityObject::getMyObject().setTotalBubbleCount(0);
    util::UtilityObject::getMyObject().setLiveBubbleCount(0);
  }
  void TearDown() override {
    // The notifier outlives the test, so it must let go of this connection before the fixture's
    // bus is destroyed.
    platform::DesktopNotifier::shared().setConnectionForTesting(std::nullopt);
    CleanSysController::setTimingForTesting({});
    test::CleanFixture::TearDown();
  }

  // Built before SetUp runs, so the values written there go to memory and not to the user's
  // settings.
  test::FreshSettings m_settings{std::make_shared<platform::MemoryDefaultsBackend>()};
  PrivateBus m_bus;
  std::string m_cache;
};

TEST_F(CleanWindow, ScansDeletesSummarisesAndAsksToClose) {
  ASSERT_FALSE(m_bus.address().empty()) << "no dbus-daemon";
  std::vector<QString> texts;
  // Turns null when the controller is deleted, so the callbacks can tell whether it is still
  // there.
  QPointer<CleanSysController> controller;
  std::optional<fastclean::CleanSummary> atClose;
  QStringList bubbleLines;
  bool closeAsked = false;
  platform::NotificationCenter::defaultCenter().addObserver(this, "ShouldCloseWindow", [&](const platform::Notification&) {
    closeAsked = true;
    // The summary is copied now because the controller may be gone by the time the event loop
    // returns to the test.
    if (controller) atClose = controller->summary();
  });

  FastCleanLauncher launcher;
  bool released = false;
  // Connected before the launch, so that the release cannot be missed.
  QObject::connect(&launcher, &FastCleanLauncher::controllerReleased, [&] { released = true; });
  launcher.cleaningFile();
  controller = launcher.clrSysController();
  ASSERT_TRUE(controller);
  // The first text is set by now and does not reach this list. It is checked directly below, and
  // only "Deleting items..." is expected here.
  QObject::connect(controller, &CleanSysController::showFixedTextChanged, [&](const QString& t) { texts.push_back(t); });
  EXPECT_TRUE(controller->window()->isVisible());
  EXPECT_EQ(controller->showFixedText(), "Scanning system...");
  EXPECT_EQ(controller->delProgress()->maximum(), 0);  // busy while it measures
  EXPECT_FALSE(controller->lockButton());              // no system target
  saveScreen(controller->window(), "fastclean-scanning");
  // A second open brings the same window forward.
  launcher.cleaningFile();
  EXPECT_EQ(launcher.clrSysController(), controller.data());

  ASSERT_TRUE(spinUntil([&] { return released; }));
  // The observer writes to local variables, so it is removed as soon as the run is over.
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  EXPECT_TRUE(closeAsked);
  EXPECT_EQ(texts, (std::vector<QString>{"Deleting items..."}));
  ASSERT_TRUE(atClose);
  EXPECT_EQ(atClose->removedCount, 4u);  // a.bin, b.bin, thumbs/ with c.png
  EXPECT_EQ(atClose->stayedCount, 0u);
  EXPECT_GT(atClose->removedBytes, 0u);
  EXPECT_FALSE(test::exists(m_cache + "/a.bin"));
  EXPECT_FALSE(test::exists(m_cache + "/thumbs"));
  EXPECT_TRUE(test::exists(m_cache));  // the target folder stays
  const QStringList lines = CleanSysController::summaryLines(*atClose);
  EXPECT_EQ(lines.value(0), "Items removed: 4");
  EXPECT_TRUE(lines.value(1).startsWith("Space freed: ")) << lines.value(1).toStdString();
  // With nothing left behind, the summary is just these two lines.
  EXPECT_EQ(lines.size(), 2);
}

TEST_F(CleanWindow, SummaryGoesToTheNotificationServerWhenThereIsOne) {
  ASSERT_FALSE(m_bus.address().empty()) << "no dbus-daemon";
  Child server({FAKE_NOTIFICATIONS}, {"DBUS_SESSION_BUS_ADDRESS=" + m_bus.address()});
  ASSERT_TRUE(server.ok());
  // Waits until the server says it is up. Asking the notifier earlier could find no server on the
  // bus.
  ASSERT_EQ(server.readLine(), "ready");
  platform::DesktopNotifier::shared().setConnectionForTesting(m_bus.connect("withServer"));
  ASSERT_TRUE(platform::DesktopNotifier::shared().available());
  CleanSysController::setTimingForTesting({});  // the server is told 5 s

  FastCleanLauncher launcher;
  launcher.cleaningFile();
  QPointer<CleanSysController> controller = launcher.clrSysController();
  ASSERT_TRUE(controller);
  // Waits for the stage and not for the release, because the controller itself is read below.
  ASSERT_TRUE(spinUntil([&] { return controller->stage() == CleanSysController::Stage::Finished; }));
  EXPECT_FALSE(controller->bubbleView());  // no window of ours
  EXPECT_EQ(controller->progressVal(), 100.0);
  const std::string line = server.readLine();
  const std::string size = CleanSysController::summaryLines(controller->summary()).value(1).toStdString();
  // Tabs separate the fields. The break between the summary's lines arrives as a backslash and an
  // n, which keeps the message on one line for readLine. The last field is the 5 seconds in
  // milliseconds.
  EXPECT_EQ(line, "notify\tTwinsift\tFast Clean\tItems removed: 4\\n" + size + "\t5000");
  EXPECT_EQ(util::UtilityObject::getMyObject().liveBubbleCount(), 0);
}

TEST_F(CleanWindow, CancelDuringTheScanDeletesNothing) {
  ASSERT_FALSE(m_bus.address().empty()) << "no dbus-daemon";
  FastCleanLauncher launcher;
  QPointer<CleanSysController> controller;
  // Atomic because the callback runs outside the main thread. exchange gives true once, so later
  // notifications pass without waiting.
  std::atomic<bool> first{true};
  // The scan waits in its first notification until the window has cancelled.
  test::NoteRecorder recorder([&](const platform::Notification& n) {
    if (n.name != notes::kScanSingleFolder || !first.exchange(false)) return;
    std::promise<void> cancelled;
    // Runs when the main thread spins its event loop, which is after controller has been assigned
    // below. The references stay valid because the callback waits for the promise. On the main
    // thread that wait would never end.
    platform::MainThread::async([&] {
      controller->stopFastClean();
      cancelled.set_value();
    });
    cancelled.get_future().wait();
  });
  bool released = false;
  QObject::connect(&launcher, &FastCleanLauncher::controllerReleased, [&] { released = true; });
  launcher.cleaningFile();
  controller = launcher.clrSysController();
  ASSERT_TRUE(controller);
  ASSERT_TRUE(spinUntil([&] { return released; }));
  EXPECT_EQ(recorder.count("ShouldCloseWindow"), 1u);
  EXPECT_EQ(recorder.count(notes::kFastCleanCanceled), 1u);
  // Neither the end of the scan nor the start of a deletion may be announced after the cancel.
  EXPECT_EQ(recorder.count(notes::kScanOperationFinish), 0u);
  EXPECT_EQ(recorder.count(notes::kBeginFastClean), 0u);
  EXPECT_TRUE(test::exists(m_cache + "/a.bin"));
  EXPECT_TRUE(test::exists(m_cache + "/thumbs/c.png"));
  EXPECT_EQ(util::UtilityObject::getMyObject().liveBubbleCount(), 0);  // no summary
}

TEST_F(CleanWindow, CancelDuringTheDeletionStopsAndSummarisesWhatWent) {
  ASSERT_FALSE(m_bus.address().empty()) << "no dbus-daemon";
  CleanSysController::setTimingForTesting({});  // the bubble stays while we look
  FastCleanLauncher launcher;
  QPointer<CleanSysController> controller;
  std::atomic<bool> first{true};
  test::NoteRecorder recorder([&](const platform::Notification& n) {
    // Holds the worker right after its first successful deletion, so there is something to
    // summarise and something left to keep.
    if (n.name != notes::kDeleteFileSuccess || !first.exchange(false)) return;
    std::promise<void> cancelled;
    platform::MainThread::async([&] {
      saveScreen(controller->window(), "fastclean-deleting");
      controller->stopFastClean();
      saveScreen(controller->window(), "fastclean-cancelling");
      cancelled.set_value();
    });
    cancelled.get_future().wait();
  });
  bool released = false;
  QObject::connect(&launcher, &FastCleanLauncher::controllerReleased, [&] { released = true; });
  launcher.cleaningFile();
  controller = launcher.clrSysController();
  ASSERT_TRUE(spinUntil([&] { return released; }));
  EXPECT_EQ(recorder.count(notes::kFastCleanCanceled), 1u);
  EXPECT_EQ(recorder.count(notes::kFastCleanFinish), 0u);
  // The first piece went (thumbs/ is one piece with c.png); the other two stay.
  int left = 0;
  // Counts what is left instead of naming it, since the order of deletion is not assumed.
  for (const char* p : {"/a.bin", "/b.bin", "/thumbs"}) left += test::exists(m_cache + p);
  EXPECT_EQ(left, 2);
  // A file gives one success; thumbs/ can give two, one for c.png and one for the folder.
  EXPECT_LE(recorder.count(notes::kDeleteFileSuccess), 2u);
  // After the worker joined: our bubble with what went.
  EXPECT_EQ(util::UtilityObject::getMyObject().liveBubbleCount(), 1);
}

TEST_F(CleanWindow, NothingSelectedOpensNoWindow) {
  ASSERT_FALSE(m_bus.address().empty()) << "no dbus-daemon";
  // Switches off the only target that SetUp left on.
  platform::UserDefaults::standardUserDefaults().setInteger(settings::keys::kUserCaches, 0);
  test::NoteRecorder recorder;
  FastCleanLauncher launcher;
  launcher.cleaningFile();
  EXPECT_FALSE(launcher.clrSysController());
  // The close request is posted even though no window was opened, and the bubble alone tells the
  // user.
  EXPECT_EQ(recorder.count("ShouldCloseWindow"), 1u);
  EXPECT_EQ(util::UtilityObject::getMyObject().liveBubbleCount(), 1);
}

TEST_F(CleanWindow, PadlockForASystemTargetFollowsTheSession) {
  ASSERT_FALSE(m_bus.address().empty()) << "no dbus-daemon";
  platform::UserDefaults::standardUserDefaults().setInteger(settings::keys::kSystemCaches, 1);
  auto& shared = util::UtilityObject::getMyObject();
  // Set before the launch, so that the window opens with the closed padlock.
  shared.setIsOpenLocked(false);
  FastCleanLauncher launcher;
  launcher.cleaningFile();
  CleanSysController* controller = launcher.clrSysController();
  ASSERT_TRUE(controller);
  ASSERT_TRUE(controller->lockButton());
  EXPECT_TRUE(controller->lockButton()->isVisible());
  EXPECT_EQ(controller->lockButton()->normalImageName(), "ic_lock");
  saveScreen(controller->window(), "fastclean-padlock");
  shared.setIsOpenLocked(true);  // opened elsewhere (the Duplicate File Finder's padlock)
  // Changing the flag does not reach the button by itself; this notification does. The image is
  // checked at once, without spinning the event loop, so it must change during the post.
  platform::NotificationCenter::defaultCenter().post("changeLockState");
  EXPECT_EQ(controller->lockButton()->normalImageName(), "ic_unlock");
  // The flag is shared by the process and is put back for the tests that follow.
  shared.setIsOpenLocked(false);
}

TEST(FastCleanBubbles, StackSixtyPixelsApartAndStartAgainAtTheTop) {
  // This test does not use the fixture, so it clears the shared counters itself; the positions
  // below depend on them.
  auto& shared = util::UtilityObject::getMyObject();
  shared.setTotalBubbleCount(0);
  shared.setLiveBubbleCount(0);
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  const std::chrono::hours never(1);  // closed by the test
  FastCleanBubbleView* first = FastCleanBubbleView::showText(CleanSysController::summaryLines({1, 2000}), never);
  FastCleanBubbleView* second = FastCleanBubbleView::showText(CleanSysController::summaryLines({3, 4000}), never);
  ASSERT_TRUE(first->window() && second->window());
  EXPECT_TRUE(first->window()->isVisible());
  const QRect a = first->window()->geometry(), b = second->window()->geometry();
  EXPECT_EQ(a.top(), area.top() + FastCleanBubbleView::kTopMargin);
  // The first bubble opens with the total at 0 and the second with it at 1, which puts the second
  // one step of 60 pixels lower.
  EXPECT_EQ(b.top() - a.top(), 60);
  EXPECT_EQ(a.left(), b.left());
  EXPECT_GT(a.right(), area.center().x());  // the right-hand side
  EXPECT_LE(a.right(), area.right());
  EXPECT_EQ(shared.liveBubbleCount(), 2);
  saveScreen(first->window(), "fastclean-bubble");

  first->fastCleandeleteBubbleView();
  // The total does not drop with the live count. Placed by the live count of 1, a new bubble would
  // cover the second, which is still open 60 pixels down.
  EXPECT_EQ(shared.totalBubbleCount(), 2);  // one still open: the next goes below
  second->fastCleandeleteBubbleView();
  EXPECT_EQ(shared.liveBubbleCount(), 0);
  // Closing the last open bubble clears the total as well, so the third opens where the first did.
  EXPECT_EQ(shared.totalBubbleCount(), 0);
  FastCleanBubbleView* third = FastCleanBubbleView::showText({"NO_FOLDER_CONTENT"}, never);
  EXPECT_EQ(third->window()->geometry().top(), a.top());
  EXPECT_EQ(third->window()->width(), 220);
  third->fastCleandeleteBubbleView();
  // No event loop runs in this test, so deletions that were put off are carried out here.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
