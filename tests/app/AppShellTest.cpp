// SPDX-License-Identifier: GPL-3.0-or-later
// The application shell on an offscreen display: the edit shortcuts of the
// application class, the main window's open flag, the menu actions and the
// launch's own defaults.
#include <gtest/gtest.h>

#include "BuildConfig.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QTimer>
#include <QUrl>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <sys/stat.h>

#include <algorithm>
#include <any>
#include <atomic>
#include <thread>

#include "app/AppController.h"
#include "app/AppDelegate.h"
#include "app/MyNSApplication.h"
#include "app/MainWindowController.h"
#include "fastclean/CleanFixture.h"
#include "platform/AutostartEntry.h"
#include "prefs/AppPrefsWindowController.h"
#include "prefs/PreferenceViewController.h"
#include "update/OVCheckUpdateWindowController.h"
#include "update/UpdateCheck.h"
#include "widgets/Localized.h"
#include "platform/NotificationCenter.h"
#include "platform/ReopenServer.h"
#include "platform/SingleInstance.h"
#include "platform/UserDefaults.h"
#include "support/TestSupport.h"
#include "support/UrlSink.h"

using namespace twinsift;
using platform::NotificationCenter;
using platform::UserDefaults;

namespace {

// QTest presses the modifier keys themselves too; those do not count here.
bool isModifierKey(const QKeyEvent* e) {
  return e->key() == Qt::Key_Control || e->key() == Qt::Key_Shift || e->key() == Qt::Key_Alt ||
         e->key() == Qt::Key_Meta;
}

// A focusable widget that records the edit actions it receives and the key
// presses that reach it unhandled.
class Responder : public QWidget {
  Q_OBJECT
 public:
  Responder() { setFocusPolicy(Qt::StrongFocus); }
  QStringList actions;
  QString typed;
  int unhandledKeys = 0;

 public Q_SLOTS:
  void cut() { actions << "cut"; }
  void copy() { actions << "copy"; }
  void paste() { actions << "paste"; }
  void undo() { actions << "undo"; }
  void redo() { actions << "redo"; }
  void selectAll() { actions << "selectAll"; }

 protected:
  void keyPressEvent(QKeyEvent* e) override {
    if (isModifierKey(e)) return;
    ++unhandledKeys;
    typed += e->text();
  }
};

// A focusable widget without any edit slot.
class Plain : public QWidget {
 public:
  Plain() { setFocusPolicy(Qt::StrongFocus); }
  int keys = 0;

 protected:
  void keyPressEvent(QKeyEvent* e) override { keys += !isModifierKey(e); }
};

void showAndFocus(QWidget& top, QWidget& focus) {
  top.show();
  top.activateWindow();
  focus.setFocus();
  QApplication::processEvents();
}

// Collects the rows of the "shouldSelectRow" notifications: {marker, row}.
struct SelectRowSpy {
  std::vector<std::pair<std::string, int>> posts;  // marker "" for an empty array
  SelectRowSpy() {
    NotificationCenter::defaultCenter().addObserver(this, "shouldSelectRow", [this](const platform::Notification& n) {
      const auto* pair = std::any_cast<std::vector<std::any>>(&n.object);
      ASSERT_TRUE(pair && pair->size() == 2);
      std::string marker;
      if (const auto* s = std::any_cast<std::string>(&(*pair)[0])) marker = *s;
      posts.emplace_back(marker, std::any_cast<int>((*pair)[1]));
    });
  }
  ~SelectRowSpy() { NotificationCenter::defaultCenter().removeObserver(this); }
};

}  // namespace

TEST(MyNSApplication, IsTheApplicationOfTheseSuites) {
  EXPECT_NE(qobject_cast<app::MyNSApplication*>(QCoreApplication::instance()), nullptr);
}

TEST(MyNSApplication, ControlKeysReachTheEditActionsOfTheFocusedWidget) {
  struct Row {
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    const char* action;  // nullptr: the key is delivered as usual
  } rows[] = {
      {Qt::Key_X, Qt::ControlModifier, "cut"},
      {Qt::Key_C, Qt::ControlModifier, "copy"},
      {Qt::Key_V, Qt::ControlModifier, "paste"},
      {Qt::Key_Z, Qt::ControlModifier, "undo"},
      {Qt::Key_A, Qt::ControlModifier, "selectAll"},
      {Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, "redo"},
      {Qt::Key_Z, Qt::ShiftModifier, nullptr},
      {Qt::Key_X, Qt::ControlModifier | Qt::ShiftModifier, nullptr},
      {Qt::Key_Z, Qt::ControlModifier | Qt::AltModifier, nullptr},
      {Qt::Key_C, Qt::ControlModifier | Qt::KeypadModifier, nullptr},
      {Qt::Key_B, Qt::ControlModifier, nullptr},
      {Qt::Key_X, Qt::NoModifier, nullptr},
  };
  Responder w;
  showAndFocus(w, w);
  for (const auto& r : rows) {
    w.actions.clear();
    w.unhandledKeys = 0;
    QTest::keyClick(&w, r.key, r.mods);
    if (r.action) {
      EXPECT_EQ(w.actions, QStringList{r.action}) << r.action;
      EXPECT_EQ(w.unhandledKeys, 0) << "consumed: " << r.action;
    } else {
      EXPECT_TRUE(w.actions.isEmpty()) << r.key << " " << r.mods;
      EXPECT_EQ(w.unhandledKeys, 1) << r.key << " " << r.mods;
    }
  }
}

TEST(MyNSApplication, ShiftZTypesACapitalZAndControlShiftZRedoesInALineEdit) {
  QLineEdit edit;
  showAndFocus(edit, edit);
  QTest::keyClick(&edit, 'Z', Qt::ShiftModifier);  // the text a keyboard sends: "Z"
  EXPECT_EQ(edit.text(), "Z");
  QTest::keyClicks(&edit, "ab");
  QTest::keyClick(&edit, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(edit.selectedText(), "Zab");
  QTest::keyClick(&edit, Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(edit.text(), "");
  QTest::keyClick(&edit, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(edit.text(), "Zab");
  QTest::keyClick(&edit, 'Z', Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(edit.text(), "");
}

TEST(MyNSApplication, ActionGoesToTheNearestParentWithTheSlotElseTheKeyPassesOn) {
  Responder parent;
  auto* button = new QPushButton("b", &parent);
  button->setFocusPolicy(Qt::StrongFocus);
  showAndFocus(parent, *button);
  QTest::keyClick(button, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(parent.actions, QStringList{"copy"});

  QWidget top;
  auto* plain = new Plain;
  (new QVBoxLayout(&top))->addWidget(plain);
  showAndFocus(top, *plain);
  QTest::keyClick(plain, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(plain->keys, 1);  // nobody took copy: delivered as a key press
}

// A home of its own (the fast clean's targets and the autostart folders in
// it), $XDG_CONFIG_DIRS empty, the settings in memory.
class AppDelegateTest : public test::CleanFixture {
 protected:
  void SetUp() override {
    test::CleanFixture::SetUp();
    const char* dirs = std::getenv("XDG_CONFIG_DIRS");
    m_configDirs = dirs ? std::optional<std::string>(dirs) : std::nullopt;
    ::setenv("XDG_CONFIG_DIRS", m_systemConfig.path().c_str(), 1);
    auto& d = UserDefaults::standardUserDefaults();
    d.setBackend(std::make_shared<platform::MemoryDefaultsBackend>());
  }
  void TearDown() override {
    if (m_configDirs) ::setenv("XDG_CONFIG_DIRS", m_configDirs->c_str(), 1);
    else ::unsetenv("XDG_CONFIG_DIRS");
    test::CleanFixture::TearDown();
  }
  QWidget* mainWindow(app::AppDelegate& d) { return d.duplicateMWC() ? d.duplicateMWC()->window() : nullptr; }
  static QWidget* topLevel(const QString& title) {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && w->windowTitle() == title) return w;
    return nullptr;
  }

 private:
  test::TempDir m_systemConfig;
  std::optional<std::string> m_configDirs;
};

TEST_F(AppDelegateTest, ClosedWindowStaysClosedOnRebuildAndReturnsOnReopen) {
  app::AppDelegate d;
  d.applicationWillFinishLaunching();
  d.applicationDidFinishLaunching();
  QWidget* w = mainWindow(d);
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(d.isOpenWindow());
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->windowTitle(), "Twinsift");
  EXPECT_EQ(w->size(), QSize(800, 506));

  w->close();  // the user closes it
  EXPECT_FALSE(d.isOpenWindow());
  EXPECT_FALSE(w->isVisible());
  d.openMainWindow();  // what a status-menu rebuild does
  d.onClickScan();     // and the menu actions
  EXPECT_FALSE(w->isVisible());

  d.handleReopenAppEvent();  // a second start of the program
  EXPECT_TRUE(d.isOpenWindow());
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(mainWindow(d), w);  // the same window, kept

  w->close();
  d.showMainWindowWhenClickMenuItem();  // the status menu's "Main Window"
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(mainWindow(d), w);
}

TEST_F(AppDelegateTest, ASecondStartBringsBackTheClosedWindow) {
  test::TempDir runtime;
  ::chmod(runtime.path().c_str(), 0700);
  platform::SingleInstance running(runtime.path());
  ASSERT_EQ(running.role(), platform::SingleInstance::Role::Primary);
  platform::ReopenServer server;
  ASSERT_TRUE(server.listen(running.takeListeningSocket()));
  app::AppDelegate d(&server);
  d.applicationWillFinishLaunching();
  mainWindow(d)->close();
  ASSERT_FALSE(d.isOpenWindow());

  std::atomic<int> answered{-1};
  std::thread second([&] {
    platform::SingleInstance instance(runtime.path());
    answered = instance.role() == platform::SingleInstance::Role::Secondary && instance.requestReopen();
  });
  while (answered < 0) QTest::qWait(10);
  second.join();
  EXPECT_EQ(answered, 1);
  EXPECT_TRUE(d.isOpenWindow());
  EXPECT_TRUE(mainWindow(d)->isVisible());
}

TEST_F(AppDelegateTest, MenuItemsSelectTheirRowAndShowTheWindow) {
  app::AppDelegate d;
  d.applicationWillFinishLaunching();
  d.applicationDidFinishLaunching();
  struct Row {
    QAction* item;
    int row;
  } rows[] = {{d.scanMenu(), 0}, {d.freeSpaceMenu(), 9}, {d.UninstallMenu(), 8}};
  for (const auto& r : rows) {
    SelectRowSpy spy;
    r.item->trigger();
    EXPECT_EQ(spy.posts, (std::vector<std::pair<std::string, int>>{{"s", r.row}}));
  }
}

// Started at login is what the autostart entry says: "LoginCheck" follows
// it, whatever was stored.
TEST_F(AppDelegateTest, LaunchStartsOnRowZeroAndSkipsTheToolbarWindowWhenStartedAtLogin) {
  struct Row {
    bool entry;
    long long loginCheck;  // stored before the launch
    size_t selections;     // the start row, and again when the toolbar window is shown
  } rows[] = {{false, 0, 2}, {false, 1, 2}, {true, 0, 1}, {true, 1, 1}};
  const platform::AutostartEntry entry(test::appPath());
  for (const auto& r : rows) {
    SCOPED_TRACE(r.entry);
    ASSERT_TRUE(entry.setEnabled(r.entry));
    UserDefaults::standardUserDefaults().setInteger("LoginCheck", r.loginCheck);
    UserDefaults::standardUserDefaults().setInteger("TWLastClickRow", 5);
    app::AppDelegate d;
    d.applicationWillFinishLaunching();
    SelectRowSpy spy;
    d.applicationDidFinishLaunching();
    EXPECT_EQ(spy.posts.size(), r.selections) << r.loginCheck;
    for (const auto& p : spy.posts) EXPECT_EQ(p.second, 0);
    EXPECT_EQ(UserDefaults::standardUserDefaults().integerForKey("TWLastClickRow"), 0);
    EXPECT_EQ(UserDefaults::standardUserDefaults().integerForKey("LoginCheck"), r.entry ? 1 : 0);
    EXPECT_TRUE(mainWindow(d)->isVisible());  // the main window opens either way
    EXPECT_EQ(prefs::AppPrefsWindowController::sharedPrefsWindowController().window()->isVisible(), !r.entry);
  }
}

// The title bar's menu button, and every item of its menus.
TEST_F(AppDelegateTest, EveryItemOfTheTitleBarMenuOpensWhatItNames) {
  test::UrlSink urls;
  // The fast clean finds something in this test's home only.
  for (const char* key : {"SystemCaches", "SystemLogs", "UserLogs", "UserTrash", "UserDownloads"})
    UserDefaults::standardUserDefaults().setInteger(key, 0);
  UserDefaults::standardUserDefaults().setInteger("UserCaches", 1);
  test::makeDirs(m_home / ".cache/viewer");
  m_home.write(".cache/viewer/thumbs.db", std::string(4096, 'x'));

  app::AppDelegate d;
  d.applicationWillFinishLaunching();
  d.applicationDidFinishLaunching();
  auto& prefsWindow = prefs::AppPrefsWindowController::sharedPrefsWindowController();
  prefsWindow.window()->close();  // shown by the launch

  QTest::mouseClick(d.duplicateMWC()->menuButton(), Qt::LeftButton);
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  ASSERT_NE(menu, nullptr);
  QStringList walked;
  for (QAction* top : menu->actions()) {
    ASSERT_NE(top->menu(), nullptr);
    for (QAction* item : top->menu()->actions()) {
      if (item->isSeparator()) continue;
      const QString name = item->text();
      walked << name;
      SCOPED_TRACE(name.toStdString());
      if (name == "Fast &Clean…") {
        item->trigger();
        EXPECT_NE(topLevel("Fast Clean"), nullptr);
      } else if (name == "&Preferences…") {
        item->trigger();
        EXPECT_TRUE(prefsWindow.window()->isVisible());
        EXPECT_EQ(prefsWindow.currentView()->objectName(), "preferences");
        EXPECT_EQ(prefsWindow.selectedItemIdentifier(), "preferences");
        // No tray here: the status-icon box could change nothing.
        ASSERT_EQ(d.trayMode(), menubar::TrayMode::None);
        EXPECT_FALSE(prefsWindow.prefViewController()->showStatusBtn()->isEnabled());
      } else if (name == "Twinsift &Help") {
        item->trigger();
        ASSERT_EQ(urls.opened.size(), 1);
        EXPECT_EQ(urls.opened.last(), QUrl(QString::fromStdString(app::AppDelegate::helpURL())));
      } else if (name == "Check for &Updates…") {
        // Only a build with an update-descriptor address has something to check.
        EXPECT_EQ(item->isEnabled(), update::UpdateSources::current().isConfigured());
        if (item->isEnabled()) {
          item->trigger();
          ASSERT_NE(d.checkUpdateWC(), nullptr);
          EXPECT_TRUE(d.checkUpdateWC()->window()->isVisible());
        }
      } else if (name == "&About Twinsift") {
        bool shown = false;
        QTimer::singleShot(0, [&] {
          auto* about = qobject_cast<QDialog*>(QApplication::activeModalWidget());
          shown = about && about->windowTitle() == "About Twinsift";
          if (about) about->reject();
        });
        item->trigger();  // returns when the About window is closed
        EXPECT_TRUE(shown);
      } else {
        // Commands that open nothing: quit, and the tray's commands without a tray.
        EXPECT_TRUE(name == "&Quit" || name == widgets::localized("Free Memory") || name == widgets::localized("Eject All"));
      }
    }
  }
  EXPECT_EQ(walked.size(), 8) << walked.join(", ").toStdString();
  menu->close();
}

// A build without a support page opens the guide that comes with it; the
// start page shows no link to a home page it does not have.
TEST_F(AppDelegateTest, HelpOpensTheGuideWhenNoSupportPageIsSet) {
  if (*twinsift::build::kSupportUrl) GTEST_SKIP() << "this build has a support page";
  const std::string url = app::AppDelegate::helpURL();
  EXPECT_EQ(url.rfind("file:///", 0), 0u) << url;
  EXPECT_NE(url.find("/share/doc/twinsift/manual.html"), std::string::npos) << url;
  EXPECT_TRUE(twinsift::test::exists(std::string(TWINSIFT_BINARY_DIR) + "/share/doc/twinsift/manual.html"));
}

TEST_F(AppDelegateTest, MainWindowCarriesTheMainMenu) {
  app::AppDelegate d;
  d.applicationWillFinishLaunching();
  QStringList titles;
  for (QMenu* m : d.mainMenus()) titles << m->title();
  EXPECT_EQ(titles, (QStringList{"&File", "&Edit", "&Help"}));
  QList<QAction*> all;
  for (QMenu* m : d.mainMenus()) all += m->actions();
  EXPECT_TRUE(std::any_of(all.begin(), all.end(),
                          [](QAction* a) { return a->shortcut() == QKeySequence(Qt::CTRL | Qt::Key_Q); }));
  // The title bar offers the menus from its menu button; their shortcuts work in the window.
  ASSERT_NE(d.duplicateMWC()->menuButton(), nullptr);
  const QList<QAction*> windowActions = mainWindow(d)->actions();
  EXPECT_TRUE(std::any_of(windowActions.begin(), windowActions.end(),
                          [](QAction* a) { return a->shortcut() == QKeySequence(Qt::CTRL | Qt::Key_Q); }));
}

TEST_F(AppDelegateTest, AppControllerRegistersItsDefaultsAndFollowsTheAnimationKeys) {
  app::AppController c;
  auto& d = UserDefaults::standardUserDefaults();
  for (const char* key : {"openAtStartup", "fade", "shiftSlowsAnimation"}) {
    EXPECT_EQ(d.stringForKey(key), "YES") << key;
    EXPECT_TRUE(d.boolForKey(key)) << key;
  }
  std::vector<std::pair<bool, bool>> seen;
  c.setAnimationSink([&](bool fade, bool shiftSlows) { seen.emplace_back(fade, shiftSlows); });
  c.awakeFromNib();
  d.setBool("fade", false);
  d.setBool("shiftSlowsAnimation", false);
  d.setBool("SpaceAlarm", true);  // not observed
  EXPECT_EQ(seen, (std::vector<std::pair<bool, bool>>{{false, true}, {false, false}}));
}

#include "AppShellTest.moc"
