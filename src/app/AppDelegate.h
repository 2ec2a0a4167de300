// SPDX-License-Identifier: GPL-3.0-or-later
// The application delegate: the launch sequence, the notification wiring,
// the main window and its "meant to be open" flag, and the menu actions.
//
// Launch order (main.cpp): construction (the main menu's actions and the
// AppController exist, the controller has had awakeFromNib()) ->
// applicationWillFinishLaunching() (main window shown) -> event loop ->
// applicationDidFinishLaunching() (observers, addMainFuction()).
//
// isOpenWindow is YES while the main window is meant to be open. Launch, a
// second start of the program (handleReopenAppEvent) and the status menu's
// "Main Window" item set it; closing the window clears it. openMainWindow()
// does nothing while it is NO, so a status-menu rebuild does not bring back
// a window the user closed.
//
// Everything here runs on the GUI thread, except the notification handlers,
// which run on the posting thread.
#pragma once

#include <QObject>
#include <memory>

#include "app/mainwindow/DuplicateMainWindowControllerDelegate.h"
#include "platform/NotificationCenter.h"

class QAction;
class QMenu;
class QWidget;

namespace twinsift::platform {
class ReopenServer;
}
namespace twinsift::cleanwindow {
class FastCleanLauncher;
}

namespace twinsift::app {

class AppController;
class DuplicateMainWindowController;

class AppDelegate final : public QObject, public DuplicateMainWindowControllerDelegate {
  Q_OBJECT
 public:
  // `reopen`: the channel on which a second start of the program arrives;
  // may be null (tests, or no runtime folder).
  explicit AppDelegate(platform::ReopenServer* reopen = nullptr, QObject* parent = nullptr);
  ~AppDelegate() override;

  void applicationWillFinishLaunching();
  void applicationDidFinishLaunching();
  void registNSnotification();
  void addMainFuction();

  void handleReopenAppEvent();
  void showMainWindow();
  void showMainWindowWhenClickMenuItem();
  void openMainWindow();
  void closeMainWindow() override;

  void onClickScan();
  void onClickFree();
  void onClickUninstall();
  void help();
  // What Help opens: the support page when the build has one, else the
  // user guide that comes with the build.
  static std::string helpURL();
  void RateOnAppStore() {}
  void Reference();
  void initSettingWindow();
  void openAboutWindow();
  void CheckupdateMenuItemAction();
  void menuWillOpen() {}
  void AboutFunCall() {}
  // Ends the process at once with status 1, without orderly shutdown (the
  // status menu's quit item).
  [[noreturn]] void quit();

  // Handlers of the notifications registNSnotification() observes; the
  // status menu fills them.
  void TWVolumeMountNotificationCall(const platform::Notification& n);
  void TWVolumeUnmountNotificationCall(const platform::Notification& n);
  void openFinderWhenClickItems(const platform::Notification& n);
  void refMenuItemWhenDeleteAndAdd(const platform::Notification& n);
  void handleCloseCleanWindow(const platform::Notification& n);
  void cleanMemoryClickAction(const platform::Notification& n);
  void setStatusBarHidden(const platform::Notification& n);

  bool isOpenWindow() const { return m_isOpenWindow; }
  DuplicateMainWindowController* duplicateMWC() const { return m_duplicateMWC.get(); }
  AppController* mainWindow() const { return m_mainWindow.get(); }
  QWidget* window() const { return m_window; }
  void setWindow(QWidget* window) { m_window = window; }  // not owned
  QWidget* menuItemView() const { return m_menuItemView; }
  void setMenuItemView(QWidget* view) { m_menuItemView = view; }  // not owned

  // The main menu: File (Quit), Edit (Preferences), Help (Help, Check for
  // Updates, About). The window that shows it does not own it.
  const QList<QMenu*>& mainMenus() const { return m_mainMenus; }

  // Main-menu items, wired in addMainFuction().
  QAction* helpItem() const { return m_help; }
  QAction* RatonAppstore() const { return m_RatonAppstore; }
  QAction* ReferenceItem() const { return m_Reference; }
  QAction* scanMenu() const { return m_scanMenu; }
  QAction* UninstallMenu() const { return m_UninstallMenu; }
  QAction* freeSpaceMenu() const { return m_freeSpaceMenu; }

 private:
  void buildMainMenu();
  void selectRow(int row);

  QWidget* m_window = nullptr;        // the main interface file's window (none on this platform)
  QMenu* m_menu = nullptr;            // the status menu
  QWidget* m_menuItemView = nullptr;
  QAction* m_help = nullptr;
  QAction* m_RatonAppstore = nullptr;
  QAction* m_Reference = nullptr;
  QAction* m_scanMenu = nullptr;
  QAction* m_UninstallMenu = nullptr;
  QAction* m_freeSpaceMenu = nullptr;
  QAction* m_about = nullptr;
  QAction* m_checkUpdate = nullptr;
  QAction* m_quitItem = nullptr;
  QList<QMenu*> m_mainMenus;
  cleanwindow::FastCleanLauncher* m_fastClean = nullptr;  // the fast-clean window, one at a time
  std::unique_ptr<AppController> m_mainWindow;
  std::unique_ptr<DuplicateMainWindowController> m_duplicateMWC;
  platform::ReopenServer* m_reopen;
  bool m_isOpenWindow = false;
};

}  // namespace twinsift::app
