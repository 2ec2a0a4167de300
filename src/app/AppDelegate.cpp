// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/AppDelegate.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QKeySequence>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidgetAction>
#include <algorithm>
#include <any>
#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "BuildConfig.h"
#include "app/AppController.h"
#include "app/UserGuide.h"
#include "widgets/Images.h"
#include "widgets/Localized.h"
#include "app/MainWindowController.h"
#include "fastclean-window/FastCleanLauncher.h"
#include "menubar/MenuItemView.h"
#include "menubar/UsageIcon.h"
#include "menubar/VolumeRefresher.h"
#include "menubar/VolumeServices.h"
#include "menubar/VolumesManager.h"
#include "menubar/WatchMountUnmount.h"
#include "platform/AutostartEntry.h"
#include "platform/ClearMemory.h"
#include "platform/DesktopNotifications.h"
#include "platform/MainThread.h"
#include "platform/ReopenServer.h"
#include "platform/SystemLog.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"
#include "settings/DefaultsKeys.h"
#include "prefs/AppPrefsWindowController.h"
#include "prefs/TCPreferenceWindowController.h"
#include "settings/PreferenceViewController.h"
#include "update/OVCheckUpdateWindowController.h"
#include "update/QuietUpdateCheck.h"
#include "util/UtilityFunction.h"

namespace twinsift::app {

using widgets::Images;
using widgets::localized;
using widgets::localizedFormat;

using menubar::MenuItemView;
using menubar::TrayMode;
using menubar::TWVolumeInfo;
using platform::NotificationCenter;
using platform::Notification;

namespace {

// Launching takes two steps: the main window is shown, then observers, status item, menu and a
// two-second refresh are set up. After that, volumes arrive in applyVolumes(), which updates the
// menu's rows in place or rebuilds the menu when the set of volumes has changed. Menu rows and
// other classes ask for work by posting notifications, and handlers that touch the menu go through
// onMain() to the GUI thread. A mount or a finished eject leads to a fresh volume request. The
// tray mode decides whether rows are widgets, plain actions or absent.
QString text(const std::string& s) { return QString::fromStdString(s); }

platform::UserDefaults& defaults() { return platform::UserDefaults::standardUserDefaults(); }

constexpr QSize kRowSize(280, 40);

}  // namespace

AppDelegate::AppDelegate(platform::ReopenServer* reopen, QObject* parent)
    : QObject(parent), m_mainWindow(std::make_unique<AppController>()), m_reopen(reopen) {
  m_volumeOptions.probe = platform::VolumeProbeOptions::system();
  // The menus have to exist before the main window does, because openMainWindow() hands them over
  // when it creates it.
  buildMainMenu();
  m_mainWindow->awakeFromNib();
}

AppDelegate::~AppDelegate() {
  // Observers go first, so that no notification calls a handler while the members below are being
  // taken down.
  NotificationCenter::defaultCenter().removeObserver(this);
  // The workers stop before the objects they report to.
  voluInfo.reset();
  watchMu.reset();
  _statusItem.reset();
  // A tray icon does not own its context menu, so the menu is deleted here, after the icon that
  // may point at it.
  delete m_menu;
  // The windows go before the menus they show.
  m_duplicateMWC.reset();
  prefs::AppPrefsWindowController::releaseShared();
  // These menus were created without a parent, so nothing else deletes them.
  qDeleteAll(m_mainMenus);
}

void AppDelegate::setVolumeOptions(platform::EjectOptions options) {
  // Call this before applicationDidFinishLaunching(): startStatusSide() reads the options there to
  // build the watcher, the refresher and the eject manager.
  m_volumeOptions = std::move(options);
  m_volumeOptions.probe.fillFromEnvironment();
}

// The sources are read when _clearMemory is first needed and created; setting them later does not
// replace an object that already exists.
void AppDelegate::setMemorySources(platform::MemorySources sources) { m_memorySources = std::move(sources); }

void AppDelegate::buildMainMenu() {
  auto* file = new QMenu(tr("&File"));
  // The tray's fast clean, also where there is no tray.
  m_fastClean = new cleanwindow::FastCleanLauncher(this);
  connect(file->addAction(tr("Fast &Clean…")), &QAction::triggered, m_fastClean,
          &cleanwindow::FastCleanLauncher::cleaningFile);
  file->addSeparator();
  m_quitItem = file->addAction(tr("&Quit"));
  m_quitItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  m_quitItem->setMenuRole(QAction::QuitRole);
  // The window closes, the process keeps running for the status menu; Quit
  // ends it in order (settings are written), unlike the status menu's item.
  connect(m_quitItem, &QAction::triggered, this, [] { QCoreApplication::quit(); });

  auto* edit = new QMenu(tr("&Edit"));
  m_Reference = edit->addAction(tr("&Preferences…"));
  m_Reference->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
  m_Reference->setMenuRole(QAction::PreferencesRole);

  auto* helpMenu = new QMenu(tr("&Help"));
  m_help = helpMenu->addAction(tr("Twinsift &Help"));
  m_help->setShortcut(QKeySequence(Qt::Key_F1));
  m_checkUpdate = helpMenu->addAction(tr("Check for &Updates…"));
  connect(m_checkUpdate, &QAction::triggered, this, &AppDelegate::CheckupdateMenuItemAction);
  m_checkUpdate->setEnabled(update::UpdateSources::current().isConfigured());  // no descriptor address: nothing to check
  helpMenu->addSeparator();
  m_about = helpMenu->addAction(tr("&About Twinsift"));
  m_about->setMenuRole(QAction::AboutRole);
  connect(m_about, &QAction::triggered, this, &AppDelegate::openAboutWindow);

  // Items of the older cleaning screens: wired, never shown.
  m_RatonAppstore = new QAction(tr("Rate"), this);
  // No menu holds these actions, so the delegate is made their parent and frees them.
  m_scanMenu = new QAction(tr("Scan"), this);
  m_freeSpaceMenu = new QAction(tr("Free Space"), this);
  m_UninstallMenu = new QAction(tr("Uninstall"), this);

  // File has to stay first: addTrayCommandsToMainMenu() finds it by index 0.
  m_mainMenus = {file, edit, helpMenu};
}

void AppDelegate::applicationWillFinishLaunching() {
  // openMainWindow() returns without doing anything unless this flag is set first.
  m_isOpenWindow = true;
  showMainWindow();
  // The re-open event of this platform: a second start of the program.
  if (m_reopen) connect(m_reopen, &platform::ReopenServer::reopenRequested, this, &AppDelegate::handleReopenAppEvent);
}

void AppDelegate::applicationDidFinishLaunching() {
  // Registered before addMainFuction(), so that a notification posted while the volume watcher
  // starts already finds its handler.
  registNSnotification();
  addMainFuction();
  m_quietUpdateCheck = std::make_unique<update::QuietUpdateCheck>();
  m_quietUpdateCheck->startIfDue();
}

void AppDelegate::registNSnotification() {
  NotificationCenter& center = NotificationCenter::defaultCenter();
  // Each entry pairs a notification name with a member function. All are registered under this, so
  // the single removeObserver() call in the destructor covers them.
  const std::pair<const char*, void (AppDelegate::*)(const Notification&)> observers[] = {
      {"TWVolumeMount", &AppDelegate::TWVolumeMountNotificationCall},
      {"TWVolumeUnmount", &AppDelegate::TWVolumeUnmountNotificationCall},
      {"openFinderWhenClickItems", &AppDelegate::openFinderWhenClickItems},
      {"refMenuItemWhenDeleteAndAdd", &AppDelegate::refMenuItemWhenDeleteAndAdd},
      {"ShouldCloseWindow", &AppDelegate::handleCloseCleanWindow},
      {"cleanMemoryClickAction", &AppDelegate::cleanMemoryClickAction},
      {"setStatusBarHidden", &AppDelegate::setStatusBarHidden},
  };
  for (const auto& [name, handler] : observers)
    center.addObserver(this, name, [this, handler](const Notification& n) { (this->*handler)(n); });
}

void AppDelegate::addMainFuction() {
  using settings::PreferenceViewController;
  using util::UtilityFunction;

  // 1. Start on the first function row (this also registers the defaults table).
  PreferenceViewController::initialize();
  PreferenceViewController::setLastClickRow(0LL);
  UtilityFunction::callSelectNotificationForMainWindowLeft(PreferenceViewController::getLastClickRow());

  // 2. The main interface file's own window is never shown.
  if (m_window) {
    m_window->setWindowOpacity(0.0);
    m_window->close();
  }

  // 3. The volume and memory machinery: previousCount = 0, no memory freer
  //    yet, then the mount watcher (watching at once), the volumes and the
  //    eject manager.
  startStatusSide();

  // 4. The main-menu items.
  connect(m_help, &QAction::triggered, this, &AppDelegate::help);
  connect(m_RatonAppstore, &QAction::triggered, this, &AppDelegate::RateOnAppStore);
  connect(m_Reference, &QAction::triggered, this, &AppDelegate::Reference);
  connect(m_scanMenu, &QAction::triggered, this, &AppDelegate::onClickScan);
  connect(m_freeSpaceMenu, &QAction::triggered, this, &AppDelegate::onClickFree);
  connect(m_UninstallMenu, &QAction::triggered, this, &AppDelegate::onClickUninstall);

  // The preferences' status-icon box needs a tray to act on.
  prefs::AppPrefsWindowController::sharedPrefsWindowController().setStatusItemAvailable(trayMode() != TrayMode::None);

  // 5. Unless started at login, show the preferences' toolbar window.
  //    "LoginCheck" follows the autostart entry: the session starts the
  //    program at login exactly when that entry is in force.
  platform::UserDefaults& store = platform::UserDefaults::standardUserDefaults();
  const bool atLogin = platform::AutostartEntry::isEnabled();
  // The autostart entry wins over the stored value, and the store is written only when the two
  // differ.
  if (store.boolForKey(settings::keys::kLoginCheck) != atLogin) {
    store.setInteger(settings::keys::kLoginCheck, atLogin ? 1 : 0);
    store.synchronize();
  }
  if (!store.boolForKey(settings::keys::kLoginCheck)) {
    m_mainWindow->showMainWindow();
    UtilityFunction::callSelectNotificationForMainWindowLeft(0);
  }

  // The stored preference, applied now (the preferences post
  // "setStatusBarHidden" only when it is switched), then the first menu and
  // the refresh. Without a tray the main window carries the tray's commands
  // and closing it ends the application.
  if (trayMode() == TrayMode::None) {
    addTrayCommandsToMainMenu();
    QGuiApplication::setQuitOnLastWindowClosed(true);
  } else {
    addMenu();
    addOtherItem();
  }
  setStatusBarHidden(Notification{"setStatusBarHidden", PreferenceViewController::getHiddenStatusItem(), {}});
  refreshTimer = new QTimer(this);
  refreshTimer->setInterval(2000);
  connect(refreshTimer, &QTimer::timeout, this, &AppDelegate::updateDataForMenuItem);
  refreshTimer->start();
  // The menu made above had no volumes to show yet, so the first result is made to rebuild it.
  requestVolumes(true);
}

void AppDelegate::startStatusSide() {
  previousCount = 0;
  // Dropped here and created again on first need, by the memory row, a refresh or a click on the
  // memory command.
  _clearMemory.reset();
  watchMu = std::make_unique<menubar::WatchMountUnmount>(m_volumeOptions.probe);
  voluInfo = std::make_unique<menubar::VolumeRefresher>(
      m_volumeOptions.probe, [this](std::vector<TWVolumeInfo> volumes) { applyVolumes(std::move(volumes)); });
  voluManager = std::make_unique<menubar::VolumesManager>(m_volumeOptions);
  menubar::VolumeServices::install();
  // A mode that was set beforehand is kept; detection runs only when there is none.
  if (!m_trayMode) m_trayMode = menubar::detectTrayMode();
  platform::NSLog("Status item: %s", menubar::trayModeName(*m_trayMode));
}

void AppDelegate::handleReopenAppEvent() {
  m_isOpenWindow = true;
  showMainWindow();
  // Asked for by the user: a minimised window comes back too.
  if (m_duplicateMWC) m_duplicateMWC->bringBack();
}

void AppDelegate::showMainWindow() { openMainWindow(); }

void AppDelegate::showMainWindowWhenClickMenuItem() {
  m_isOpenWindow = true;
  openMainWindow();
  if (m_duplicateMWC) m_duplicateMWC->bringBack();
}

void AppDelegate::openMainWindow() {
  // Every rebuild of the status menu ends in a call to this method. The flag keeps such a rebuild
  // from bringing back a window that has been closed.
  if (!m_isOpenWindow) return;
  if (!m_duplicateMWC) {
    m_duplicateMWC = std::make_unique<DuplicateMainWindowController>();
    m_duplicateMWC->setDelegate(this);
    m_duplicateMWC->setMainMenus(m_mainMenus);
  }
  m_duplicateMWC->showWindow();
  m_duplicateMWC->becomeFirstResponder();
}

// The controller is kept and only the flag changes. A second start of the program or the tray's
// window command sets it again.
void AppDelegate::closeMainWindow() { m_isOpenWindow = false; }

void AppDelegate::selectRow(int row) {
  showMainWindow();
  // The payload is a vector of std::any holding a std::string and an int, so a listener has to
  // cast to exactly these types. The window is asked for first, so that it can exist by the time
  // the row is posted.
  NotificationCenter::defaultCenter().post("shouldSelectRow", std::vector<std::any>{std::string("s"), row});
}

void AppDelegate::onClickScan() { selectRow(0); }
void AppDelegate::onClickFree() { selectRow(9); }
void AppDelegate::onClickUninstall() { selectRow(8); }

std::string AppDelegate::helpURL() {
  if (*build::kSupportUrl) return build::kSupportUrl;
  // No support page was set for this build: the guide that comes with it.
  return installedGuideURL();
}

void AppDelegate::help() { platform::Workspace::openURL(helpURL()); }

void AppDelegate::Reference() { initSettingWindow(); }

void AppDelegate::initSettingWindow() {
  auto& prefs = prefs::AppPrefsWindowController::sharedPrefsWindowController();
  prefs.showWindow();
  prefs.displayViewForIdentifier(QStringLiteral("preferences"), true);
  prefs.setSelectedItemIdentifier(QStringLiteral("preferences"));
}

void AppDelegate::openAboutWindow() {
  // The controller lives on the stack, so it lasts until runModal() has returned.
  prefs::TCPreferenceWindowController about;
  about.showWindow();
  about.runModal();
}

void AppDelegate::CheckupdateMenuItemAction() {
  if (!update::UpdateSources::current().isConfigured()) return;
  // Assigning a new controller destroys the one from an earlier click, so at most one is held.
  m_checkUpdateWC = std::make_unique<update::OVCheckUpdateWindowController>();
  m_checkUpdateWC->showWindow();
}

// _Exit() ends the process at once with status 1: no destructors or exit handlers run, so the
// teardown in ~AppDelegate() does not happen on this path.
void AppDelegate::quit() { std::_Exit(1); }

// ---------------------------------------------------------------------------
// The status item and menu.

namespace {

// Runs `fn` on the GUI thread: at once when already there, else queued while
// the delegate still exists.
void onMain(AppDelegate* self, std::function<void()> fn) {
  // On the GUI thread the work is finished when onMain() returns; from another thread it happens
  // later, so callers must not count on its effect.
  if (platform::MainThread::isMainThread()) {
    fn();
    return;
  }
  platform::MainThread::async([guard = QPointer<AppDelegate>(self), fn = std::move(fn)] {
    if (guard) fn();
  });
}

QAction* disabledAction(const QString& title, QObject* parent) {
  auto* a = new QAction(title, parent);
  a->setEnabled(false);
  return a;
}

}  // namespace

// The value is a fraction: usageLevel() takes it as it is, while the texts for the rows multiply
// it by 100.
double AppDelegate::spaceAlarm() const { return defaults().floatForKey(settings::keys::kSpaceAlarm); }

QString AppDelegate::rowLabel(const TWVolumeInfo& volume) const {
  return localizedFormat("%@ \u2014 Free %@ of %@", {text(volume.volumeName), text(volume.freeSpace), text(volume.totalSpace)});
}

// Can be called repeatedly: the icon is created once, and later calls only attach a menu made in
// the meantime. It does not make the icon visible, so a refresh leaves a hidden icon hidden;
// setStatusBarHidden() does the showing.
void AppDelegate::showMenuBar() {
  if (trayMode() == TrayMode::None) return;
  if (!_statusItem) {
    _statusItem = std::make_unique<QSystemTrayIcon>();
    setStatusIamge();
    // The start-up volume's figures replace this once the volumes are read.
    _statusItem->setToolTip(localized("Twinsift"));
    connect(_statusItem.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
      if (trayMode() == TrayMode::XEmbed) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::Context) popUpStatusMenu();
      } else if (reason == QSystemTrayIcon::Trigger) {
        // The host shows the menu itself; a click on the icon brings the window.
        showMainWindowWhenClickMenuItem();
      }
    });
  }
  // Over dbusmenu the host shows the menu; on XEmbed it is opened at the icon.
  if (trayMode() == TrayMode::StatusNotifier && m_menu && _statusItem->contextMenu() != m_menu)
    _statusItem->setContextMenu(m_menu);
}

void AppDelegate::popUpStatusMenu() {
  if (!m_menu || !_statusItem) return;
  const QRect icon = _statusItem->geometry();
  // A tray may report no geometry for its icon; the pointer's position then stands in for it.
  QPoint at = icon.isEmpty() ? QCursor::pos() : icon.bottomLeft() + QPoint(0, 1);
  QScreen* screen = QGuiApplication::screenAt(icon.isEmpty() ? at : icon.center());
  if (!screen) screen = QGuiApplication::primaryScreen();
  const QSize size = m_menu->sizeHint();
  if (screen) {
    const QRect avail = screen->availableGeometry();
    // Below the icon on a top panel, above it on a bottom one.
    if (at.y() + size.height() > avail.bottom() && !icon.isEmpty()) at.setY(icon.top() - size.height());
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires, when the menu is wider than the screen. On a screen from 0 to 1919, a menu 280
    // wide asked for at 1800 moves to 1639.
    at.setX(std::clamp(at.x(), avail.left(), std::max(avail.left(), avail.right() - size.width())));
    at.setY(std::clamp(at.y(), avail.top(), std::max(avail.top(), avail.bottom() - size.height())));
  }
  m_menu->popup(at);
}

void AppDelegate::setStatusBarHidden(const Notification& n) {
  onMain(this, [this, n] {
    bool hide = false;
    // any_cast matches the exact type, so bool and int are tried in turn. Any other payload, or
    // none, leaves hide false and shows the icon.
    if (const bool* b = std::any_cast<bool>(&n.object)) hide = *b;
    else if (const int* i = std::any_cast<int>(&n.object)) hide = *i != 0;
    if (hide) {
      // The icon object stays, so its menu, image and tooltip go on being refreshed while it is
      // hidden.
      if (_statusItem) _statusItem->hide();
      return;
    }
    showMenuBar();
    if (_statusItem) _statusItem->show();
  });
}

void AppDelegate::removeItems() {
  if (!m_menu) return;
  m_menu->hide();
  // Deleted later: a handler of one of them may still be on the stack.
  for (QAction* a : m_menu->actions()) {
    // actions() returns a list of its own, so removing an action does not disturb the loop.
    m_menu->removeAction(a);
    a->deleteLater();
  }
  // The rows hold plain pointers to the actions and views that are about to be deleted, so they
  // must be forgotten here.
  m_rows.clear();
  m_memoryRow.reset();
  m_ejectAllItem = nullptr;
  m_fastCleanItem = nullptr;
  // With a tray this action belonged to the menu just emptied; without one it sits in the File
  // menu and has to be kept.
  if (trayMode() != TrayMode::None) m_freeMemoryItem = nullptr;
}

void AppDelegate::addMenu() {
  if (trayMode() == TrayMode::None) return;
  // The same QMenu is emptied and refilled on every rebuild, so the pointer given to the tray icon
  // stays valid.
  if (!m_menu) {
    m_menu = new QMenu;
    m_menu->setObjectName(QStringLiteral("statusMenu"));
    m_menu->setSeparatorsCollapsible(false);
  }
  setStatusIamge();
  // applyVolumes() compares the next result with this count to decide on a rebuild.
  previousCount = m_volsInfo.size();
  const long long digital = defaults().integerForKey(settings::keys::kDisplayType);
  // An alarm of 0.25 becomes "25" here; updateRow(), called for each new row below, then sets the
  // "%f" form, "25.000000".
  const QString errorValue = QString::number(static_cast<int>(spaceAlarm() * 100));
  const bool widgets = trayMode() == TrayMode::XEmbed;

  std::array<std::vector<QAction*>, 5> byClass;  // local, external, optical, network, image
  for (size_t i = 0; i < m_volsInfo.size(); ++i) {
    const TWVolumeInfo& vol = m_volsInfo[i];
    // Clamping keeps the index inside byClass: a type of 7 is listed under class 4, a negative one
    // under class 0. The row's key further down keeps the unclamped type, as applyVolumes() does
    // when it compares.
    const int32_t cls = std::clamp<int32_t>(vol.volType, 0, 4);
    StatusRow row;
    row.volume = vol;
    if (widgets) {
      auto* view = new MenuItemView(QRect(QPoint(0, 0), kRowSize), static_cast<uint64_t>(cls),
                                    menubar::VolumeServices::volumeIcon(vol), QIcon(), vol.bCanEject,
                                    text(vol.volumeName), static_cast<int32_t>(digital), text(vol.totalSpace),
                                    text(vol.freeSpace), nullptr, static_cast<int32_t>(i));
      view->nTotalSize = vol.nTotalSize;
      view->nFreeSize = vol.nFreeSize;
      view->volRefNumber = vol.volRefNumber;
      view->volType = vol.volType;
      view->bIsDefaultVol = vol.bIsDefaultVol;
      view->volRootDir = vol.volRootDir;
      view->errorValue = errorValue;
      view->setUnmountsOnly(vol.volType == menubar::kVolumeNetwork);
      connect(view, &MenuItemView::ejectRequested, this, &AppDelegate::ejectVolume);
      auto* action = new QWidgetAction(m_menu);
      // The action takes ownership of the view, so deleting the action in removeItems() frees
      // both.
      action->setDefaultWidget(view);
      row.view = view;
      row.item = action;
    } else {
      row.item = new QAction(m_menu);
      // The path is copied because vol refers into m_volsInfo, which the next refresh replaces
      // while the action lives on.
      const std::string path = vol.volRootDir;
      connect(row.item, &QAction::triggered, this,
              [path] { NotificationCenter::defaultCenter().post("openFinderWhenClickItems", path); });
      if (vol.bCanEject) {
        row.ejectItem = new QAction(QIcon::fromTheme(QStringLiteral("media-eject"), Images::icon(QStringLiteral("hover"))),
                                    QString(), m_menu);
        const int16_t ref = vol.volRefNumber;
        connect(row.ejectItem, &QAction::triggered, this, [this, ref] { ejectVolume(ref); });
      }
    }
    platform::NSLog("totalSpace=====%s", vol.totalSpace.c_str());
    updateRow(row, vol);
    byClass[static_cast<size_t>(cls)].push_back(row.item);
    // The eject action goes right behind its volume's action, so the two stay neighbours in the
    // menu.
    if (row.ejectItem) byClass[static_cast<size_t>(cls)].push_back(row.ejectItem);
    // The copy stored here points to the same action and view, so later calls of updateRow() on it
    // change what the menu shows.
    m_rows[{vol.volType, vol.volRefNumber}] = row;
  }

  auto header = [&](uint64_t cls) -> QAction* {
    const char* key = menubar::CustomGreyBarView::titleKey(cls);
    if (!widgets) return disabledAction(localized(key), m_menu);
    auto* action = new QWidgetAction(m_menu);
    action->setText(localized(key));
    action->setDefaultWidget(new menubar::CustomGreyBarView(QRect(0, 34, kRowSize.width(), 16), cls));
    action->setEnabled(false);
    return action;
  };
  for (uint64_t cls = 0; cls < byClass.size(); ++cls) {
    // A class without volumes gets no header either.
    if (!returnArrayCount(byClass[cls])) continue;
    m_menu->addAction(header(cls));
    addMenuItemView(byClass[cls]);
  }
  // The memory row, after the volumes, under its own header.
  freeMemoryListView();
  m_menu->addAction(header(menubar::kMemoryRowClass));
  // freeMemoryListView() has just filled m_memoryRow, so it can be dereferenced. It makes
  // m_freeMemoryItem only when the rows are plain actions, hence the test on the next line.
  std::vector<QAction*> memory{m_memoryRow->item};
  if (!widgets) memory.push_back(m_freeMemoryItem);
  addMenuItemView(memory);
}

void AppDelegate::addMenuItemView(const std::vector<QAction*>& items) {
  for (QAction* a : items) m_menu->addAction(a);
}

// Works for both forms of row and is shared by new rows, periodic refreshes and the start or
// failure of an eject. For the default volume it also renews the cached disk figures and the
// icon's tooltip.
void AppDelegate::updateRow(StatusRow& row, const TWVolumeInfo& vol) {
  row.volume = vol;
  // The state comes from m_ejecting and not from the row, so a row rebuilt in the middle of an
  // eject still shows as busy.
  const bool busy = m_ejecting.count(vol.volRefNumber) != 0;
  const QString name = text(vol.volumeName);
  row.item->setText(rowLabel(vol));
  if (row.view) {
    MenuItemView* v = row.view;
    v->errorValue = QString::asprintf("%f", spaceAlarm() * 100);
    v->setFreeTextFieldSpace(text(vol.freeSpace));
    v->setTotleTextFieldSpace(text(vol.totalSpace));
    v->nFreeSize = vol.nFreeSize;
    v->nTotalSize = vol.nTotalSize;
    v->setVolumName(name);
    v->volRootDir = vol.volRootDir;
    v->setBusy(busy, localized("Ejecting..."));
  } else {
    auto level = menubar::usageLevel(vol.nTotalSize, vol.nFreeSize, spaceAlarm());
    // In this form, types from kVolumeOptical upward never carry a warning, however little space
    // is left on them.
    if (level && vol.volType >= menubar::kVolumeOptical) level->warning = false;
    row.item->setIcon(level ? menubar::UsageIcon::icon(*level) : menubar::VolumeServices::volumeIcon(vol));
    if (row.ejectItem) {
      const bool network = vol.volType == menubar::kVolumeNetwork;
      row.ejectItem->setText(busy ? localizedFormat("Ejecting %@...", {name})
                                  : localizedFormat(network ? "Unmount %@" : "Eject %@", {name}));
      row.ejectItem->setEnabled(!busy);
    }
  }
  if (vol.bIsDefaultVol) {
    statusFreeSpace = text(vol.freeSpace);
    statusTotalSpace = text(vol.totalSpace);
    homeDiskFreeSpace = vol.nFreeSize;
    homeDiskTotoleSpace = vol.nTotalSize;
    homeDiskWarningSize = static_cast<int32_t>(spaceAlarm() * 100);
    if (_statusItem)
      _statusItem->setToolTip(localizedFormat("%@\nTotal Size:%@\nFree Space:%@", {name, statusTotalSpace, statusFreeSpace}));
  }
}

void AppDelegate::freeMemoryListView() {
  // The object outlives menu rebuilds, so isRuning() can still answer for a run that was started
  // from an earlier row.
  if (!_clearMemory) _clearMemory = std::make_unique<platform::ClearMemory>(m_memorySources);
  // Has to come before updateMemoryRow(), which takes the total from _memoryInfo and the available
  // amount from the object.
  _clearMemory->getMemoryInfo(&_memoryInfo);
  StatusRow row;
  row.volume.volumeName = "Memory";
  if (trayMode() == TrayMode::XEmbed) {
    auto* view = new MenuItemView(QRect(QPoint(0, 0), kRowSize), menubar::kMemoryRowClass,
                                  Images::icon(QStringLiteral("freememory")), QIcon(), false, QStringLiteral("Memory"), 0,
                                  QString(), QString(), nullptr, menubar::kMemoryRowTag);
    auto* action = new QWidgetAction(m_menu);
    action->setDefaultWidget(view);
    row.view = view;
    row.item = action;
  } else {
    row.item = disabledAction(QString(), m_menu);
    m_freeMemoryItem = new QAction(localized("Free Memory"), m_menu);
    m_freeMemoryItem->setToolTip(localized("FREE_MEMORY_TIP"));
    connect(m_freeMemoryItem, &QAction::triggered, this,
            [] { NotificationCenter::defaultCenter().post("cleanMemoryClickAction"); });
  }
  // Stored before the update, because updateMemoryRow() fills in the row it finds in m_memoryRow.
  m_memoryRow = row;
  updateMemoryRow();
}

// The row shows MemAvailable as what is free: MemFree is low on every
// healthy machine, whose page cache counts as available.
void AppDelegate::updateMemoryRow() {
  if (!_clearMemory) return;
  const uint64_t total = _memoryInfo.totalMem, available = _clearMemory->availableMem;
  _cleanMemInfo.freeMem = util::UtilityFunction::covertCleanMemory(available);
  _cleanMemInfo.totalMem = util::UtilityFunction::covertCleanMemory(total);
  // Without a tray there is no row, but the figures above and the busy state below are still kept
  // up to date.
  if (m_memoryRow) {
    StatusRow& row = *m_memoryRow;
    row.volume.nTotalSize = total;
    row.volume.nFreeSize = available;
    row.volume.freeSpace = _cleanMemInfo.freeMem;
    row.volume.totalSpace = _cleanMemInfo.totalMem;
    const QString memoryText =
        localizedFormat("Memory \u2014 %@ available of %@", {text(_cleanMemInfo.freeMem), text(_cleanMemInfo.totalMem)});
    row.item->setText(memoryText);
    if (row.view) {
      row.view->errorValue = QString::asprintf("%f", defaults().floatForKey(settings::keys::kMemoryAlarm) * 100);
      row.view->setFreeTextFieldSpace(text(_cleanMemInfo.freeMem));
      row.view->setTotleTextFieldSpace(text(_cleanMemInfo.totalMem));
      row.view->nFreeSize = available;
      row.view->nTotalSize = total;
      row.view->setVolumName(QStringLiteral("Memory"));
    } else if (auto level = menubar::usageLevel(total, available, defaults().floatForKey(settings::keys::kMemoryAlarm))) {
      row.item->setIcon(menubar::UsageIcon::icon(*level));
    }
  }
  // A click on the memory command sets the busy state; the first refresh after isRuning() has
  // turned false takes it back here.
  setMemoryRowBusy(_clearMemory->isRuning());
}

void AppDelegate::setMemoryRowBusy(bool busy) {
  if (m_memoryRow && m_memoryRow->view) m_memoryRow->view->setBusy(busy, localized("Freeing..."));
  if (m_freeMemoryItem) {
    m_freeMemoryItem->setEnabled(!busy);
    m_freeMemoryItem->setText(localized(busy ? "Freeing..." : "Free Memory"));
  }
}

void AppDelegate::addOtherItem() {
  if (!m_menu) return;
  m_menu->addSeparator();
  m_fastCleanItem = m_menu->addAction(localized("Fast Clean"));
  runAsMain();
  m_menu->addSeparator();
  m_ejectAllItem = m_menu->addAction(localized("Eject All"));
  m_ejectAllItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
  // This looks at the types of the rows, while rejestAllDisk() picks volumes by bCanEject, so the
  // item can be enabled with nothing for it to eject.
  const bool ejectable = std::any_of(m_rows.begin(), m_rows.end(), [](const auto& r) {
    return r.second.volume.volType >= menubar::kVolumeExternal && r.second.volume.volType <= menubar::kVolumeImage;
  });
  if (ejectable)
    connect(m_ejectAllItem, &QAction::triggered, this, &AppDelegate::rejestAllDisk);
  else
    m_ejectAllItem->setEnabled(false);
  m_menu->addSeparator();
  connect(m_menu->addAction(localized("Main Window")), &QAction::triggered, this,
          &AppDelegate::showMainWindowWhenClickMenuItem);
  m_menu->addSeparator();
  QAction* quitItem = m_menu->addAction(localized("Quit Twinsift"));
  quitItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  connect(quitItem, &QAction::triggered, this, &AppDelegate::quit);
  showMenuBar();
  openMainWindow();
}

// Without a tray: what the status menu would offer, in the File menu.
void AppDelegate::addTrayCommandsToMainMenu() {
  QMenu* file = m_mainMenus.value(0);
  if (!file) return;
  // Fast Clean is in the File menu already.
  m_freeMemoryItem = new QAction(localized("Free Memory"), file);
  m_freeMemoryItem->setToolTip(localized("FREE_MEMORY_TIP"));
  connect(m_freeMemoryItem, &QAction::triggered, this,
          [] { NotificationCenter::defaultCenter().post("cleanMemoryClickAction"); });
  m_mainEjectAll = new QAction(localized("Eject All"), file);
  m_mainEjectAll->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
  m_mainEjectAll->setEnabled(false);  // until a refresh finds an ejectable volume
  connect(m_mainEjectAll, &QAction::triggered, this, &AppDelegate::rejestAllDisk);
  file->insertActions(m_quitItem, {m_freeMemoryItem, m_mainEjectAll});
  file->insertSeparator(m_quitItem);
  // The main window may have received its menus before these commands were added, so they are
  // handed over again.
  if (m_duplicateMWC) m_duplicateMWC->setMainMenus(m_mainMenus);
}

// The pointer leads into m_volsInfo and holds only until applyVolumes() replaces the list; it is
// null before the first result.
const TWVolumeInfo* AppDelegate::getBootVolume() const {
  auto it = std::find_if(m_volsInfo.begin(), m_volsInfo.end(), [](const TWVolumeInfo& v) { return v.bIsDefaultVol; });
  return it == m_volsInfo.end() ? nullptr : &*it;
}

// Gives an empty icon when there is no default volume or no usage level for it; setStatusIamge()
// then falls back to the logo.
QIcon AppDelegate::getStatusImage() const {
  const TWVolumeInfo* boot = getBootVolume();
  if (!boot) return {};
  auto level = menubar::usageLevel(boot->nTotalSize, boot->nFreeSize, spaceAlarm());
  return level ? menubar::UsageIcon::icon(*level) : QIcon();
}

void AppDelegate::setStatusIamge() {
  if (!_statusItem) return;
  // A tray icon needs an image to be shown at all: the logo stands in.
  QIcon icon = getStatusImage();
  _statusItem->setIcon(icon.isNull() ? Images::icon(QStringLiteral("logo")) : icon);
}

// The map is keyed by type and number, so a search by number alone walks through it. The returned
// pointer is valid until the menu is rebuilt.
const AppDelegate::StatusRow* AppDelegate::volumeRow(int16_t volRefNumber) const {
  for (const auto& [key, row] : m_rows)
    if (key.second == volRefNumber) return &row;
  return nullptr;
}

void AppDelegate::requestVolumes(bool rebuild) {
  if (!voluInfo) return;
  // The wish stays set until a result arrives, and the first one to arrive uses it up, even if it
  // was already on its way.
  if (rebuild) m_rebuildWanted = true;
  isUpdating = true;
  // Any number of requests made during one enumeration add up to a single further one.
  if (!voluInfo->request()) m_refreshAgain = true;  // one is in flight: again when it is in
}

void AppDelegate::updateDataForMenuItem() {
  // A tick while an enumeration is still out is skipped.
  if (voluInfo && voluInfo->request()) isUpdating = true;
}

// Calls made before control returns to the event loop are merged into one rebuild. The zero timer
// also lets the handler of a menu row finish before that row is removed.
void AppDelegate::scheduleRebuild() {
  if (m_rebuildQueued) return;
  m_rebuildQueued = true;
  QTimer::singleShot(0, this, [this] {
    m_rebuildQueued = false;
    rebuildStatusMenu();
  });
}

// The order matters: removeItems() clears the old rows, addMenu() fills m_rows from m_volsInfo,
// and addOtherItem() reads m_rows to decide whether "Eject All" is enabled.
void AppDelegate::rebuildStatusMenu() {
  if (trayMode() == TrayMode::None) return;
  removeItems();
  showMenuBar();
  addMenu();
  addOtherItem();
  Q_EMIT statusMenuRebuilt();
}

void AppDelegate::applyVolumes(std::vector<TWVolumeInfo> volumes) {
  m_volsInfo = std::move(volumes);
  std::set<std::pair<int32_t, int16_t>> keys;
  for (const auto& v : m_volsInfo) keys.insert({v.volType, v.volRefNumber});
  std::set<std::pair<int32_t, int16_t>> shown;
  for (const auto& r : m_rows) shown.insert(r.first);
  // The count alone is not enough: when one of three volumes is swapped for another with a
  // different number, the count stays 3 but the keys differ.
  if (m_rebuildWanted || m_volsInfo.size() != previousCount || keys != shown) {
    m_rebuildWanted = false;
    if (m_menu) m_menu->hide();
    rebuildStatusMenu();  // already queued: this runs from the main thread's queue, no row's handler
  } else {
    for (const auto& v : m_volsInfo)
      if (auto it = m_rows.find({v.volType, v.volRefNumber}); it != m_rows.end()) updateRow(it->second, v);
  }
  if (!_clearMemory) _clearMemory = std::make_unique<platform::ClearMemory>(m_memorySources);
  _clearMemory->getMemoryInfo(&_memoryInfo);
  updateMemoryRow();
  if (m_mainEjectAll)
    m_mainEjectAll->setEnabled(std::any_of(m_volsInfo.begin(), m_volsInfo.end(), [](const auto& v) { return v.bCanEject; }));
  setStatusIamge();
  NotificationCenter::defaultCenter().post("updateNewDiskSizeView");
  isUpdating = false;
  showMenuBar();
  Q_EMIT statusMenuRefreshed();
  // Done last, so this result is fully applied before the next request. The flag is cleared first
  // because requestVolumes() may set it again.
  if (m_refreshAgain) {
    m_refreshAgain = false;
    requestVolumes(false);
  }
}

void AppDelegate::ejectVolume(int16_t volRefNumber) {
  // A second request for a volume that is already being ejected is ignored.
  if (!voluManager || m_ejecting.count(volRefNumber)) return;
  auto vol = std::find_if(m_volsInfo.begin(), m_volsInfo.end(),
                          [&](const TWVolumeInfo& v) { return v.volRefNumber == volRefNumber; });
  if (vol == m_volsInfo.end()) return;
  // A copy is needed, since a refresh can replace m_volsInfo while the eject is running and the
  // callback still uses the volume.
  const TWVolumeInfo volume = *vol;
  // Must come before updateRow(), which looks here to show the row as busy.
  m_ejecting.insert(volRefNumber);
  if (auto it = m_rows.find({volume.volType, volRefNumber}); it != m_rows.end()) updateRow(it->second, volume);
  voluManager->ejectSingleVolumeAsync(volRefNumber, [self = QPointer<AppDelegate>(this), volume](platform::EjectResult r) {
    if (!self) return;
    // Cleared before either outcome is handled, so that the row, whether updated or rebuilt, no
    // longer appears busy.
    self->m_ejecting.erase(volume.volRefNumber);
    if (r.ok) {
      // On success the menu is rebuilt from a new enumeration; on failure the row is restored
      // below and the user is told.
      NotificationCenter::defaultCenter().post("refMenuItemWhenDeleteAndAdd");
      return;
    }
    if (auto it = self->m_rows.find({volume.volType, volume.volRefNumber}); it != self->m_rows.end())
      self->updateRow(it->second, it->second.volume);
    platform::DesktopNotifications::notify(
        localizedFormat(volume.volType == menubar::kVolumeNetwork ? "%@ could not be unmounted" : "%@ could not be ejected",
                        {text(volume.volumeName)}),
        text(r.message));
  });
}

void AppDelegate::rejestAllDisk() {
  // The numbers are gathered first, so the ejecting loop does not depend on m_volsInfo staying
  // unchanged.
  std::vector<int16_t> refs;
  for (const auto& v : m_volsInfo)
    if (v.bCanEject) refs.push_back(v.volRefNumber);
  // Nothing to eject: nothing happens. Otherwise each volume goes as its own
  // row's eject would, and each that goes rebuilds the menu.
  for (int16_t ref : refs) ejectVolume(ref);
}

void AppDelegate::TWVolumeMountNotificationCall(const Notification& n) { TWCommVolumeNottification(n, "mounted"); }
void AppDelegate::TWVolumeUnmountNotificationCall(const Notification& n) { TWCommVolumeNottification(n, "unmounted"); }

// Mounts and unmounts are handled alike and both arguments are left unread: the volumes are
// enumerated again instead of being patched from the notification.
void AppDelegate::TWCommVolumeNottification(const Notification&, const char*) {
  NotificationCenter::defaultCenter().post("refMenuItemWhenDeleteAndAdd");
  NotificationCenter::defaultCenter().post("updateSizeView");
}

void AppDelegate::refMenuItemWhenDeleteAndAdd(const Notification&) {
  onMain(this, [this] {
    // Without a status menu there is nothing to rebuild, and the two-second refresh picks up the
    // change.
    if (!m_menu) return;
    m_menu->hide();
    requestVolumes(true);
  });
}

void AppDelegate::openFinderWhenClickItems(const Notification& n) {
  // n is captured by value because the notification may be gone by the time a queued call runs.
  onMain(this, [this, n] {
    if (m_menu) m_menu->hide();
    std::string path;
    if (const std::string* p = std::any_cast<std::string>(&n.object)) path = *p;
    if (voluManager && voluManager->openVolRootDir(path)) return;
    auto* alert = new QMessageBox(QMessageBox::Critical, localized("Twinsift"), localized("CANNOT_OPEN_FINDER"),
                                  QMessageBox::Ok);
    // open() returns at once, so the box has to outlive this function; the attribute deletes it
    // when the user closes it.
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->open();
    m_openFinderAlert = alert;
  });
}

void AppDelegate::cleanMemoryClickAction(const Notification&) {
  onMain(this, [this] {
    if (!_clearMemory) _clearMemory = std::make_unique<platform::ClearMemory>(m_memorySources);
    // A second click while memory is being freed does nothing.
    if (_clearMemory->isRuning()) return;
    platform::NSLog("clean Memory");
    // A child that did not start puts the row back at once.
    setMemoryRowBusy(_clearMemory->clearMemory() == 0);
  });
}

void AppDelegate::cleaningFile() {
  // One fast-clean window at a time: the launcher makes it or brings it forward.
  if (m_fastClean) m_fastClean->cleaningFile();
}

void AppDelegate::runAsMain() {
  if (!m_fastCleanItem) return;
  // The old connection is dropped first, since this method can run several times for the same item
  // and one click would otherwise start cleaningFile() more than once.
  m_fastCleanItem->disconnect(this);
  connect(m_fastCleanItem, &QAction::triggered, this, &AppDelegate::cleaningFile);
  m_fastCleanItem->setEnabled(m_fastClean != nullptr);
}

void AppDelegate::handleCloseCleanWindow(const Notification&) {
  // The launcher closes the window and lets its controller go once its
  // worker has ended; the status menu's item stays bound.
  runAsMain();
}

}  // namespace twinsift::app
