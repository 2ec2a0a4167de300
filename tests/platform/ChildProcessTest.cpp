// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "platform/ChildProcess.h"

using namespace twinsift::platform;
using namespace std::chrono_literals;

TEST(ChildProcess, ReportsExitStatusAndStandardError) {
  const std::string sh = findSystemTool("sh");
  ASSERT_FALSE(sh.empty());
  auto r = runChildProcess({sh, "-c", "echo out; echo 'it broke' >&2; exit 3"}, 10s);
  EXPECT_TRUE(r.started);
  EXPECT_EQ(r.exitCode, 3);
  // Only standard error is kept here: "out" is missing, and so is the newline that echo adds.
  EXPECT_EQ(r.errorText, "it broke");
  EXPECT_FALSE(r.succeeded());
  EXPECT_TRUE(runChildProcess({sh, "-c", "exit 0"}, 10s).succeeded());
}

TEST(ChildProcess, ArgumentsReachTheToolAsTheyAre) {
  const std::string sh = findSystemTool("sh");
  // "x" becomes $0, so the odd string is $1. It is printed to standard error because errorText
  // holds that stream; a shell in between would have run $(id).
  auto r = runChildProcess({sh, "-c", "printf '%s' \"$1\" >&2", "x", "-- $(id) ;rm"}, 10s);
  EXPECT_EQ(r.errorText, "-- $(id) ;rm");
}

TEST(ChildProcess, KillsAToolThatOverrunsItsTime) {
  auto r = runChildProcess({findSystemTool("sleep"), "30"}, 200ms);
  EXPECT_TRUE(r.timedOut);
  EXPECT_FALSE(r.succeeded());
}

TEST(ChildProcess, RefusesRelativeOrMissingTools) {
  // A bare name is not looked up in PATH: callers need the full path, as findSystemTool() gives
  // it.
  EXPECT_FALSE(runChildProcess({"sh", "-c", "true"}, 1s).started);
  EXPECT_FALSE(runChildProcess({"/nonexistent/tool"}, 1s).started);
  EXPECT_TRUE(findSystemTool("no-such-tool-here").empty());
}
