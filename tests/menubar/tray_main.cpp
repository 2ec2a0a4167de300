// SPDX-License-Identifier: GPL-3.0-or-later
// main() of the tray suites: a real X display with a tray host (XSession.h)
// first, then the application object on it (platform xcb), with the GUI
// thread as the main thread. Listing the tests needs no display.
#include <gtest/gtest.h>

#include <QSystemTrayIcon>
#include <QTest>
#include <cstring>

#include "XSession.h"
#include "app/MyNSApplication.h"
#include "platform/QtMainThread.h"

// The sanitizer build's own options: the X client library's report of
// xcb-asan.supp is not ours (the environment's ASAN_OPTIONS still apply).
extern "C" const char* __asan_default_options() { return "suppressions=" XCB_ASAN_SUPPRESSIONS; }

namespace {
std::unique_ptr<twinsift::test::XSession> g_session;
}

twinsift::test::XSession* twinsift::test::session() { return g_session && g_session->ok() ? g_session.get() : nullptr; }

int main(int argc, char** argv) {
  bool listing = false;
  for (int i = 1; i < argc; ++i) listing |= std::strncmp(argv[i], "--gtest_list_tests", 18) == 0;
  if (!listing) g_session = std::make_unique<twinsift::test::XSession>(twinsift::test::XSession::Tray::TRAY_HOST);
  if (twinsift::test::session()) {
    qputenv("DISPLAY", g_session->display.c_str());
    qputenv("DBUS_SESSION_BUS_ADDRESS", g_session->busAddress.c_str());
    qputenv("QT_QPA_PLATFORM", "xcb");
  } else {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  int status;
  {
    twinsift::app::MyNSApplication app(argc, argv);
    twinsift::platform::QtMainThread::install();
    // The tray host owns its selection a moment after it starts.
    if (twinsift::test::session()) (void)QTest::qWaitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 15000);
    ::testing::InitGoogleTest(&argc, argv);
    status = RUN_ALL_TESTS();
  }
  g_session.reset();
  return status;
}
