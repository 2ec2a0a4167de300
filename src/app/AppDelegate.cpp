// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/AppDelegate.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QKeySequence>
#include <QMenu>
#include <QUrl>
#include <any>
#include <cstdlib>
#include <string>
#include <vector>

#include "BuildConfig.h"
#include "app/AppController.h"
#include "app/MainWindowController.h"
#include "fastclean-window/FastCleanLauncher.h"
#include "platform/ReopenServer.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"
#include "settings/PreferenceViewController.h"
#include "util/UtilityFunction.h"

namespace twinsift::app {

using platform::NotificationCenter;
using platform::Notification;

AppDelegate::AppDelegate(platform::ReopenServer* reopen, QObject* parent)
    : QObject(parent), m_mainWindow(std::make_unique<AppController>()), m_reopen(reopen) {
  buildMainMenu();
  m_mainWindow->awakeFromNib();
}

AppDelegate::~AppDelegate() {
  NotificationCenter::defaultCenter().removeObserver(this);
  // The window goes before the menus it shows.
  m_duplicateMWC.reset();
  qDeleteAll(m_mainMenus);
}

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
  helpMenu->addSeparator();
  m_about = helpMenu->addAction(tr("&About Twinsift"));
  m_about->setMenuRole(QAction::AboutRole);
  connect(m_about, &QAction::triggered, this, &AppDelegate::openAboutWindow);

  // Items of the older cleaning screens: wired, never shown.
  m_RatonAppstore = new QAction(tr("Rate"), this);
  m_scanMenu = new QAction(tr("Scan"), this);
  m_freeSpaceMenu = new QAction(tr("Free Space"), this);
  m_UninstallMenu = new QAction(tr("Uninstall"), this);

  m_mainMenus = {file, edit, helpMenu};
}

void AppDelegate::applicationWillFinishLaunching() {
  m_isOpenWindow = true;
  showMainWindow();
  // The re-open event of this platform: a second start of the program.
  if (m_reopen) connect(m_reopen, &platform::ReopenServer::reopenRequested, this, &AppDelegate::handleReopenAppEvent);
}

void AppDelegate::applicationDidFinishLaunching() {
  registNSnotification();
  addMainFuction();
}

void AppDelegate::registNSnotification() {
  NotificationCenter& center = NotificationCenter::defaultCenter();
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

  // 3. HOOK (volumes issue): previousCount = 0, _clearMemory = nil,
  //    bubbleViewArr (capacity 50), then watchMu (starts watching mounts),
  //    voluInfo and voluManager.

  // 4. The main-menu items.
  connect(m_help, &QAction::triggered, this, &AppDelegate::help);
  connect(m_RatonAppstore, &QAction::triggered, this, &AppDelegate::RateOnAppStore);
  connect(m_Reference, &QAction::triggered, this, &AppDelegate::Reference);
  connect(m_scanMenu, &QAction::triggered, this, &AppDelegate::onClickScan);
  connect(m_freeSpaceMenu, &QAction::triggered, this, &AppDelegate::onClickFree);
  connect(m_UninstallMenu, &QAction::triggered, this, &AppDelegate::onClickUninstall);

  // 5. Unless started at login, show the preferences' toolbar window.
  if (!platform::UserDefaults::standardUserDefaults().boolForKey("LoginCheck")) {
    m_mainWindow->showMainWindow();
    UtilityFunction::callSelectNotificationForMainWindowLeft(0);
  }
}

void AppDelegate::handleReopenAppEvent() {
  m_isOpenWindow = true;
  showMainWindow();
}

void AppDelegate::showMainWindow() { openMainWindow(); }

void AppDelegate::showMainWindowWhenClickMenuItem() {
  m_isOpenWindow = true;
  openMainWindow();
}

void AppDelegate::openMainWindow() {
  if (!m_isOpenWindow) return;
  if (!m_duplicateMWC) {
    m_duplicateMWC = std::make_unique<DuplicateMainWindowController>();
    m_duplicateMWC->setDelegate(this);
    m_duplicateMWC->setMainMenus(m_mainMenus);
  }
  m_duplicateMWC->showWindow();
  m_duplicateMWC->becomeFirstResponder();
}

void AppDelegate::closeMainWindow() { m_isOpenWindow = false; }

void AppDelegate::selectRow(int row) {
  showMainWindow();
  NotificationCenter::defaultCenter().post("shouldSelectRow", std::vector<std::any>{std::string("s"), row});
}

void AppDelegate::onClickScan() { selectRow(0); }
void AppDelegate::onClickFree() { selectRow(9); }
void AppDelegate::onClickUninstall() { selectRow(8); }

std::string AppDelegate::helpURL() {
  if (*build::kSupportUrl) return build::kSupportUrl;
  // No support page was set for this build: the guide that comes with it,
  // beside the executable in a build tree, else where it was installed.
  const QString dir = QCoreApplication::applicationDirPath();
  QString guide = QString::fromUtf8(build::kManualPath);
  for (const QString& near : {dir + QStringLiteral("/share/doc/twinsift/manual.html"),
                              dir + QStringLiteral("/../share/doc/twinsift/manual.html")})
    if (QFileInfo::exists(near)) guide = QFileInfo(near).canonicalFilePath();
  return QUrl::fromLocalFile(guide).toString().toStdString();
}

void AppDelegate::help() { platform::Workspace::openURL(helpURL()); }

void AppDelegate::Reference() { initSettingWindow(); }

void AppDelegate::initSettingWindow() {
  // HOOK (preferences window issue): show the shared toolbar window
  // controller's window, display the pane "preferences" with animation and
  // select its toolbar item.
}

void AppDelegate::openAboutWindow() {
  // HOOK (preferences window issue): the About window, run application-modal.
}

void AppDelegate::CheckupdateMenuItemAction() {
  // HOOK (update check issue): a new update window in checkUpdateWC, centred,
  // run modally.
}

void AppDelegate::quit() { std::_Exit(1); }

// HOOKS (status menu issue): the handlers of the status item and menu.
void AppDelegate::TWVolumeMountNotificationCall(const Notification&) {}
void AppDelegate::TWVolumeUnmountNotificationCall(const Notification&) {}
void AppDelegate::openFinderWhenClickItems(const Notification&) {}
void AppDelegate::refMenuItemWhenDeleteAndAdd(const Notification&) {}
void AppDelegate::handleCloseCleanWindow(const Notification&) {}
void AppDelegate::cleanMemoryClickAction(const Notification&) {}
void AppDelegate::setStatusBarHidden(const Notification&) {}

}  // namespace twinsift::app
