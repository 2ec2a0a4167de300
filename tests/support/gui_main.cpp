// SPDX-License-Identifier: GPL-3.0-or-later
// main() of the widget suites: the application's own QApplication class on
// the offscreen platform, with the GUI thread installed as the main thread.
#include <gtest/gtest.h>

#include "app/MyNSApplication.h"
#include "platform/QtMainThread.h"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  twinsift::app::MyNSApplication app(argc, argv);
  twinsift::platform::QtMainThread::install();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
