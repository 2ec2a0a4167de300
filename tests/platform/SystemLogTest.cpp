// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "support/TestSupport.h"

using namespace twinsift::platform;

TEST(SystemLog, CaptureSeesFormattedLinesAndFlushReturns) {
  twinsift::test::LogCapture capture;
  SystemLog::format(Priority::Debug, "[qyx]fun:%s line:%dfile:%s filesize:%llu", "walk", 12, "/tmp/a", 5ULL);
  NSLog("freeMemoy size=%s", "4096");
  for (int i = 0; i < 10000; ++i) SystemLog::write(Priority::Debug, "many");
  SystemLog::flush();
  EXPECT_TRUE(capture.contains("[qyx]fun:walk line:12file:/tmp/a filesize:5"));
  EXPECT_TRUE(capture.contains("freeMemoy size=4096"));
  EXPECT_EQ(capture.lines().size(), 10002u);
}
