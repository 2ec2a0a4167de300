// SPDX-License-Identifier: GPL-3.0-or-later
// The tray icon under a real X server with trayer, an XEmbed system tray:
// the icon is embedded and has a geometry, the menu opens there with the
// widget rows drawn, a row's eject button on a loop mount removes the row,
// and a restarted application shows the icon its stored preference asks for.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>
#include <QToolButton>

#include "../app/AppProcess.h"
#include "LoopMounts.h"
#include "XSession.h"
#include "app/AppDelegate.h"
#include "menubar/MenuItemView.h"
#include "support/FreshSettings.h"

using namespace twinsift;
using app::AppDelegate;

namespace {

// Where the suite leaves its screenshots, when asked (TWINSIFT_SCREENS=DIR).
void screenshot(QWidget* w, const char* name) {
  const QString dir = qEnvironmentVariable("TWINSIFT_SCREENS");
  if (dir.isEmpty()) return;
  QDir().mkpath(dir);
  QPixmap shot = w ? w->grab() : QGuiApplication::primaryScreen()->grabWindow(0);
  shot.save(dir + "/" + name);
}

class XEmbedTray : public test::LoopMounts {
 protected:
  void SetUp() override {
    if (!test::session()) GTEST_SKIP() << "no X server with a tray here (Xvfb, trayer)";
  }
  test::FreshSettings settings{std::make_shared<platform::MemoryDefaultsBackend>()};
};

// The windows below trayer's that belong to a program of class "Twinsift".
int embeddedIcons() {
  auto tree = test::run({"xwininfo", "-root", "-tree"}, {"DISPLAY=" + test::session()->display});
  int depthOfTray = -1, icons = 0;
  std::istringstream lines(tree.out);
  for (std::string line; std::getline(lines, line);) {
    const int depth = static_cast<int>(line.find_first_not_of(' '));
    if (depthOfTray >= 0 && depth <= depthOfTray) depthOfTray = -1;
    if (line.find("(\"trayer\"") != std::string::npos || line.find("\"panel\"") != std::string::npos) depthOfTray = depth;
    else if (depthOfTray >= 0 && line.find("\"Twinsift\")") != std::string::npos) ++icons;
  }
  return icons;
}

}  // namespace

TEST_F(XEmbedTray, TheIconIsEmbeddedItsMenuDrawsTheRowsAndEjectRemovesTheRow) {
  if (!test::isRoot()) GTEST_SKIP() << "mounting needs root";
  MOUNT_IMAGE_OR_SKIP(image, "TRAYIMG");
  AppDelegate d;
  platform::EjectOptions eject;
  eject.probe = probeOptions();
  eject.useUDisks = false;
  d.setVolumeOptions(eject);
  d.applicationWillFinishLaunching();
  QSignalSpy refreshed(&d, &AppDelegate::statusMenuRefreshed);
  d.applicationDidFinishLaunching();
  ASSERT_EQ(d.trayMode(), menubar::TrayMode::XEmbed);
  ASSERT_TRUE(refreshed.wait(20000));
  ASSERT_NE(d.statusItem(), nullptr);
  ASSERT_TRUE(d.statusItem()->isVisible());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !d.statusItem()->geometry().isEmpty(); }, 15000));
  const QRect icon = d.statusItem()->geometry();
  EXPECT_GE(icon.width(), 16);

  Q_EMIT d.statusItem()->activated(QSystemTrayIcon::Trigger);
  QMenu* menu = d.statusMenu();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
  EXPECT_LE(std::abs(menu->geometry().top() - icon.bottom()), 40) << "opened at the icon";
  const menubar::TWVolumeInfo* vol = nullptr;
  for (const auto& v : d.volsInfo())
    if (v.volRootDir == image->path()) vol = &v;
  ASSERT_NE(vol, nullptr);
  const int16_t ref = vol->volRefNumber;
  menubar::MenuItemView* row = d.volumeRow(ref)->view;
  ASSERT_NE(row, nullptr);
  ASSERT_TRUE(row->isVisible());
  EXPECT_EQ(row->size(), QSize(280, 40));
  const QImage drawn = row->grab().toImage();
  EXPECT_GT(std::count_if(reinterpret_cast<const QRgb*>(drawn.constBits()),
                          reinterpret_cast<const QRgb*>(drawn.constBits()) + drawn.width() * drawn.height(),
                          [&](QRgb p) { return p != drawn.pixel(0, 0); }),
            500)
      << "the row draws its texts, icon and bar";
  screenshot(nullptr, "xembed-menu.png");
  screenshot(menu, "xembed-menu-only.png");

  QSignalSpy rebuilt(&d, &AppDelegate::statusMenuRebuilt);
  ASSERT_TRUE(row->backButton()->isVisible());
  QTest::mouseClick(row->backButton(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return d.volumeRow(ref) == nullptr; }, 30000));
  EXPECT_FALSE(test::isMounted(image->path()));
  QApplication::processEvents();  // the rows of the old menu are deleted now
}

TEST_F(XEmbedTray, ARestartedApplicationShowsTheIconItsStoredPreferenceAsksFor) {
  struct Row {
    const char* stored;
    int icons;
  } rows[] = {{"false", 1}, {"true", 0}};
  for (const auto& r : rows) {
    test::TempDir config, runtime;
    ::chmod(runtime.path().c_str(), 0700);
    {
      QSettings file(QString::fromStdString(config / "Twinsift/Twinsift.conf"), QSettings::IniFormat);
      file.setValue("TWShowStatusItem", QString(r.stored));  // as a previous run left it: text
    }
    // The X client library's report (xcb-asan.supp) is suppressed in the
    // application too; env(1) sets the variable over the inherited one.
    const std::string asan =
        "ASAN_OPTIONS=" + qEnvironmentVariable("ASAN_OPTIONS").toStdString() + ":suppressions=" XCB_ASAN_SUPPRESSIONS;
    test::AppProcess app({"/usr/bin/env", asan, test::appPath()},
                         {"DISPLAY=" + test::session()->display, "DBUS_SESSION_BUS_ADDRESS=" + test::session()->busAddress,
                          "QT_QPA_PLATFORM=xcb", "XDG_CONFIG_HOME=" + config.path(), "XDG_RUNTIME_DIR=" + runtime.path(),
                          "TWINSIFT_LOG_STDERR=1"},
                         config / "err");
    ASSERT_TRUE(test::waitFor([&] { return app.err().find("Status item: XEmbed") != std::string::npos; })) << app.err();
    if (r.icons) {
      ASSERT_TRUE(test::waitFor([&] { return embeddedIcons() == 1; })) << r.stored;
    }
    // The launch is over once the first refresh logged its rows.
    ASSERT_TRUE(test::waitFor([&] { return app.err().find("totalSpace=====") != std::string::npos; })) << app.err();
    EXPECT_EQ(embeddedIcons(), r.icons) << r.stored;
    if (r.icons) screenshot(nullptr, "xembed-tray-icon.png");
    app.kill();
  }
}
