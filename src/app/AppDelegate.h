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
// The status side (the tray icon and its menu): launch step 3 creates the
// mount watcher, the volume refresher and the eject manager; the end of the
// launch applies the stored "TWShowStatusItem", builds the menu and starts
// the 2-second refresh. The tray mode (menubar/TrayMode.h) is decided once:
// widget rows in Qt's own menu (XEmbed), plain actions that dbusmenu can
// carry (StatusNotifierItem), or, without a tray, the tray's commands in the
// main window's menu.
//
// The menu's rows are kept by (volume class, reference number); the memory
// row is a member of its own. The menu object lives as long as the delegate:
// a rebuild empties and refills it, a refresh only changes the rows' texts
// and figures. Rebuilds are queued and coalesced, so no row's own handler
// ever deletes the menu it sits in. The volumes are enumerated on a worker
// (menubar/VolumeRefresher.h) and applied here; ejects run on a worker too
// and report a refusal with its reason.
//
// Everything here runs on the GUI thread, except the notification handlers,
// which run on the posting thread (and hop to the GUI thread).
#pragma once

#include <QObject>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "app/mainwindow/DuplicateMainWindowControllerDelegate.h"
#include "menubar/TWVolumeInfo.h"
#include "menubar/TrayMode.h"
#include "platform/MemoryInfo.h"
#include "platform/NotificationCenter.h"
#include "platform/VolumeEject.h"

class QAction;
class QIcon;
class QMenu;
class QMessageBox;
class QSystemTrayIcon;
class QTimer;
class QWidget;

namespace twinsift::platform {
class ClearMemory;
class ReopenServer;
}  // namespace twinsift::platform

namespace twinsift::menubar {
class MenuItemView;
class VolumeRefresher;
class VolumesManager;
class WatchMountUnmount;
}  // namespace twinsift::menubar

namespace twinsift::update {
class OVCheckUpdateWindowController;
class QuietUpdateCheck;
}  // namespace twinsift::update

namespace twinsift::cleanwindow {
class FastCleanLauncher;
}  // namespace twinsift::cleanwindow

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
  // A new update window (the latest only), centred, application-modal.
  void CheckupdateMenuItemAction();
  update::OVCheckUpdateWindowController* checkUpdateWC() const { return m_checkUpdateWC.get(); }
  QAction* checkUpdateItem() const { return m_checkUpdate; }
  // The check at launch, when the preferences ask for one and it is due.
  update::QuietUpdateCheck* quietUpdateCheck() const { return m_quietUpdateCheck.get(); }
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

  // The status item and menu.
  void showMenuBar();
  void removeItems();
  void addMenu();
  void addMenuItemView(const std::vector<QAction*>& items);
  void addOtherItem();
  const menubar::TWVolumeInfo* getBootVolume() const;
  QIcon getStatusImage() const;
  void setStatusIamge();
  static bool returnArrayCount(const std::vector<QAction*>& items) { return !items.empty(); }
  void rejestAllDisk();
  void TWCommVolumeNottification(const platform::Notification& n, const char* info);
  void freeMemoryListView();
  // The 2-second refresh: asks the worker for the volumes (skipped while an
  // enumeration is in flight) and reads the memory figures.
  void updateDataForMenuItem();
  void cleaningFile();
  void runAsMain();
  // Ejects one volume off the GUI thread; its row shows busy meanwhile, and a
  // refusal is reported with its reason.
  void ejectVolume(int16_t volRefNumber);

  // Before applicationDidFinishLaunching(): the tray mode to use instead of
  // the desktop's, and where the volumes are read and ejected (tests).
  void setTrayMode(menubar::TrayMode mode) { m_trayMode = mode; }
  void setVolumeOptions(platform::EjectOptions options);
  void setMemorySources(platform::MemorySources sources);

  menubar::TrayMode trayMode() const { return m_trayMode.value_or(menubar::TrayMode::None); }
  QSystemTrayIcon* statusItem() const { return _statusItem.get(); }
  QMenu* statusMenu() const { return m_menu; }
  // One row of the status menu: the volume it shows and its menu items.
  struct StatusRow {
    menubar::TWVolumeInfo volume;
    QAction* item = nullptr;        // the row (a QWidgetAction on XEmbed)
    menubar::MenuItemView* view = nullptr;  // XEmbed only
    QAction* ejectItem = nullptr;   // StatusNotifierItem only: "Eject Name"
  };
  const StatusRow* volumeRow(int16_t volRefNumber) const;
  const StatusRow* memoryRow() const { return m_memoryRow ? &*m_memoryRow : nullptr; }
  QAction* ejectAllItem() const { return m_ejectAllItem; }
  QAction* freeMemoryItem() const { return m_freeMemoryItem; }
  QAction* fastCleanItem() const { return m_fastCleanItem; }
  const std::vector<menubar::TWVolumeInfo>& volsInfo() const { return m_volsInfo; }
  QMessageBox* openFinderAlert() const { return m_openFinderAlert; }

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


 Q_SIGNALS:
  // After a refresh has been applied to the rows, and after a rebuild.
  void statusMenuRefreshed();
  void statusMenuRebuilt();

 private:
  void buildMainMenu();
  void selectRow(int row);
  void addTrayCommandsToMainMenu();
  void startStatusSide();
  void applyVolumes(std::vector<menubar::TWVolumeInfo> volumes);
  void requestVolumes(bool rebuild);
  void scheduleRebuild();
  void rebuildStatusMenu();
  void updateRow(StatusRow& row, const menubar::TWVolumeInfo& volume);
  void updateMemoryRow();
  void setMemoryRowBusy(bool busy);
  void popUpStatusMenu();
  QString rowLabel(const menubar::TWVolumeInfo& volume) const;
  double spaceAlarm() const;

  // The status side: the tray icon, its menu, the volumes and the memory.
  std::unique_ptr<QSystemTrayIcon> _statusItem;
  std::unique_ptr<menubar::VolumeRefresher> voluInfo;  // enumerates on its own worker
  std::unique_ptr<menubar::VolumesManager> voluManager;
  std::unique_ptr<menubar::WatchMountUnmount> watchMu;
  std::map<std::pair<int32_t, int16_t>, StatusRow> m_rows;  // (class, reference number)
  std::optional<StatusRow> m_memoryRow;
  QString statusFreeSpace, statusTotalSpace;
  QTimer* refreshTimer = nullptr;
  std::vector<menubar::TWVolumeInfo> m_volsInfo;
  bool isUpdating = false;
  uint64_t previousCount = 0;
  std::unique_ptr<platform::ClearMemory> _clearMemory;
  platform::cleanMemoryInfo _cleanMemInfo;
  platform::_MEMORY_INFO _memoryInfo{};
  uint64_t homeDiskFreeSpace = 0, homeDiskTotoleSpace = 0;
  int32_t homeDiskWarningSize = 0;

  std::optional<menubar::TrayMode> m_trayMode;
  platform::EjectOptions m_volumeOptions;
  platform::MemorySources m_memorySources;
  std::set<int16_t> m_ejecting;
  bool m_rebuildQueued = false;
  bool m_rebuildWanted = false;   // the next volume list rebuilds the menu
  bool m_refreshAgain = false;    // a request came while one was in flight
  QAction* m_ejectAllItem = nullptr;
  QAction* m_freeMemoryItem = nullptr;  // StatusNotifierItem and no tray
  QAction* m_fastCleanItem = nullptr;
  QAction* m_mainEjectAll = nullptr;    // no tray: in the main window's menu
  QPointer<QMessageBox> m_openFinderAlert;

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
  std::unique_ptr<update::OVCheckUpdateWindowController> m_checkUpdateWC;
  std::unique_ptr<update::QuietUpdateCheck> m_quietUpdateCheck;
  platform::ReopenServer* m_reopen;
  bool m_isOpenWindow = false;
};

}  // namespace twinsift::app
