// SPDX-License-Identifier: GPL-3.0-or-later
// Real runs of the application: it starts (also with "fr" as the last
// argument), becomes the one instance of its user, and a second start hands
// over to it and ends.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "AppProcess.h"
#include "platform/SingleInstance.h"
#include "support/TestSupport.h"
#include "support/VirtualDisplay.h"

namespace test = twinsift::test;
using twinsift::platform::SingleInstance;

namespace {

constexpr const char* kReopenLine = "reopen: a second start asked for the main window";

struct Session {
  test::TempDir home;
  std::string runtime = home.mkdir("runtime");
  std::string socket = runtime + "/twinsift.socket";
  Session() { ::chmod(runtime.c_str(), 0700); }
  std::vector<std::string> env() const {
    return {"QT_QPA_PLATFORM=offscreen", "TWINSIFT_LOG_STDERR=1", "XDG_RUNTIME_DIR=" + runtime,
            "XDG_CONFIG_HOME=" + home.path() + "/config"};
  }
};

// True while a running instance holds the per-user lock.
bool instanceLockHeld(const std::string& runtime) {
  int fd = ::open((runtime + "/twinsift.lock").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0;
  ::close(fd);
  return held;
}

}  // namespace

TEST(SecondStart, RaisesTheRunningInstanceAndEnds) {
  struct Row {
    const char* what;
    std::vector<std::string> firstArgs;
  } rows[] = {
      {"plain start", {}},
      {"\"fr\" as the last argument starts the application", {"fr"}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    Session s;
    std::vector<std::string> argv{test::appPath()};
    argv.insert(argv.end(), r.firstArgs.begin(), r.firstArgs.end());
    test::AppProcess first(argv, s.env(), s.home / "first.err");
    ASSERT_TRUE(test::waitFor([&] { return instanceLockHeld(s.runtime); })) << first.err();

    // A second start waits for the first to listen, hands over and ends.
    test::ProcessResult second = test::run({"timeout", "60", test::appPath()}, s.env());
    EXPECT_EQ(second.exitCode, 0) << second.err << "\nfirst:\n" << first.err();
    EXPECT_TRUE(test::waitFor([&] { return first.err().find(kReopenLine) != std::string::npos; }))
        << first.err();
    EXPECT_TRUE(first.running()) << first.err();
    EXPECT_EQ(second.err.find(kReopenLine), std::string::npos);
  }
}

// Under a real X server with a window manager: a minimised main window is
// restored, raised and activated by a second start.
TEST(SecondStart, BringsBackAMinimisedWindow) {
  for (const char* tool : {"Xvfb", "openbox", "xdotool", "xprop"})
    if (test::run({"sh", "-c", std::string("command -v ") + tool}).exitCode != 0) GTEST_SKIP() << tool << " missing";
  Session s;
  test::VirtualDisplay xvfb;
  ASSERT_TRUE(xvfb.ok());
  const std::string name = xvfb.display;
  const std::vector<std::string> x = {"DISPLAY=" + name};
  auto xrun = [&](std::vector<std::string> argv) { return test::run(argv, x); };
  test::AppProcess wm({"/usr/bin/openbox", "--sm-disable"}, x, s.home / "openbox.err");
  ASSERT_TRUE(test::waitFor([&] {
    return xrun({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).out.find("window id") != std::string::npos;
  })) << wm.err();

  std::vector<std::string> env = s.env();
  env[0] = "QT_QPA_PLATFORM=xcb";
  env.push_back("DISPLAY=" + name);
  // The X client library's ASan report is not ours; env(1) sets the
  // variable over the inherited one.
  const char* asanOptions = std::getenv("ASAN_OPTIONS");
  const std::string asan =
      std::string("ASAN_OPTIONS=") + (asanOptions ? asanOptions : "") + ":suppressions=" XCB_ASAN_SUPPRESSIONS;
  test::AppProcess app({"/usr/bin/env", asan, test::appPath()}, env, s.home / "app.err");
  // The main window: the preferences window, open beside it, has the same
  // title, not the main window's size.
  std::string window;
  ASSERT_TRUE(test::waitFor([&] {
    test::ProcessResult r = xrun({"xdotool", "search", "--onlyvisible", "--name", "^Twinsift$"});
    std::istringstream ids(r.out);
    for (std::string id; std::getline(ids, id);)
      if (xrun({"xdotool", "getwindowgeometry", id}).out.find("Geometry: 800x506") != std::string::npos) window = id;
    return r.exitCode == 0 && !window.empty();
  })) << app.err();
  auto wmState = [&] { return xrun({"xprop", "-id", window, "WM_STATE"}).out; };
  ASSERT_EQ(xrun({"xdotool", "windowminimize", "--sync", window}).exitCode, 0);
  ASSERT_TRUE(test::waitFor([&] { return wmState().find("Iconic") != std::string::npos; })) << wmState();

  test::ProcessResult second = test::run({"timeout", "60", test::appPath()}, env);
  EXPECT_EQ(second.exitCode, 0) << second.err;
  EXPECT_TRUE(test::waitFor([&] { return wmState().find("Normal") != std::string::npos; })) << wmState();
  EXPECT_TRUE(test::waitFor([&] {
    return xrun({"xdotool", "getactivewindow"}).out.find(window) != std::string::npos;
  })) << xrun({"xdotool", "getactivewindow"}).out << " vs " << window;
}

TEST(SecondStart, AnInstanceKilledWithItsSocketFileLeftIsReplaced) {
  Session s;
  {
    test::AppProcess first({test::appPath()}, s.env(), s.home / "first.err");
    ASSERT_TRUE(test::waitFor([&] { return instanceLockHeld(s.runtime); }));
    first.kill();  // leaves its socket file; the kernel drops its lock
  }
  ASSERT_TRUE(test::exists(s.socket));
  ASSERT_FALSE(instanceLockHeld(s.runtime));
  test::AppProcess next({test::appPath()}, s.env(), s.home / "next.err");
  ASSERT_TRUE(test::waitFor([&] { return instanceLockHeld(s.runtime); })) << next.err();
  test::ProcessResult third = test::run({"timeout", "60", test::appPath()}, s.env());
  EXPECT_EQ(third.exitCode, 0) << third.err;
  EXPECT_TRUE(test::waitFor([&] { return next.err().find(kReopenLine) != std::string::npos; })) << next.err();
}

TEST(SingleInstance, RoleFollowsTheLockAndRefusesAFolderOpenToOthers) {
  test::TempDir dir;
  ::chmod(dir.path().c_str(), 0700);
  {
    SingleInstance a(dir.path());
    EXPECT_EQ(a.role(), SingleInstance::Role::Primary);
    SingleInstance b(dir.path());
    EXPECT_EQ(b.role(), SingleInstance::Role::Secondary);
    // Nobody accepts yet (no server took the socket over): the request times out.
    EXPECT_FALSE(b.requestReopen(std::chrono::milliseconds(200)));
  }
  SingleInstance c(dir.path());
  EXPECT_EQ(c.role(), SingleInstance::Role::Primary);

  test::TempDir open;
  ::chmod(open.path().c_str(), 0777);
  std::string saved = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
  ::setenv("XDG_RUNTIME_DIR", open.path().c_str(), 1);
  EXPECT_EQ(SingleInstance::runtimeDirectory(), "");
  ::setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
  EXPECT_EQ(SingleInstance::runtimeDirectory(), dir.path());
  if (saved.empty()) ::unsetenv("XDG_RUNTIME_DIR"); else ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
}
