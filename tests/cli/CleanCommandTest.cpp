// SPDX-License-Identifier: GPL-3.0-or-later
// twinsift-cli clean on a temporary home: the dry run, the removal with its
// summary and exit status, the selection from the settings file, and a user
// who may not remove everything, with and without the administrator session.
// Only the user's own targets are ever removed here.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "support/TestSupport.h"

using namespace twinsift;
using test::exists;
using test::TempDir;

namespace {

// Runs the clean command as a child process on a temporary home and judges it by exit status,
// printed text and the files that are left. The fixture turns its home and cache paths into
// environment settings, and clean() puts them in front of the command line. Each test writes its
// files first, runs the command, then looks at the disk again. The cache path may be changed
// before a run, because the settings are built anew for each call. The copy of the shim is made
// once, before any test runs.
const std::string kShim = test::reachableCopy(std::string(TWINSIFT_SOURCE_DIR) + "/tests/removal/elevate-shim.sh");

class CleanCommand : public ::testing::Test {
 protected:
  // User 65534 runs the command in one test and has to pass through this folder to reach the cache
  // inside it; 0755 allows that without giving write access.
  void SetUp() override { ::chmod(m_home.path().c_str(), 0755); }

  // All five variables point below the temporary home, so the settings and caches of the person
  // running the tests play no part.
  std::vector<std::string> env() const {
    return {"HOME=" + m_home.path(), "XDG_CACHE_HOME=" + m_cache, "XDG_CONFIG_HOME=" + (m_home / ".config"),
            "XDG_DATA_HOME=" + (m_home / ".local/share"), "XDG_STATE_HOME=" + (m_home / ".local/state")};
  }
  // The order is prefix, env, the assignments, the program, "clean", then args. A prefix such as
  // setpriv therefore changes the user first, and env and the program both run as that user.
  test::ProcessResult clean(const std::vector<std::string>& args, const std::vector<std::string>& prefix = {},
                            const std::string& cli = test::cliPath()) const {
    // Through env(1): run() adds variables after the inherited ones, which win.
    std::vector<std::string> argv = prefix;
    argv.push_back("env");
    for (const auto& e : env()) argv.push_back(e);
    argv.push_back(cli);
    argv.push_back("clean");
    argv.insert(argv.end(), args.begin(), args.end());
    return test::run(argv);
  }

  // Must stay above m_cache: members are initialised in declaration order, and the initialiser of
  // m_cache reads this one.
  TempDir m_home;
  std::string m_cache = m_home / ".cache";
};

// Counts newline characters, so a last line without one would not be counted.
size_t lineCount(const std::string& s) { return static_cast<size_t>(std::count(s.begin(), s.end(), '\n')); }

TEST_F(CleanCommand, DryRunListsWhatWouldGoThenTheRemovalTakesIt) {
  m_home.write(".cache/thumbnails/a.png", std::string(5000, 'a'));
  m_home.write(".cache/b", "b");
  m_home.write(".cache/mozilla/keep", "k");
  m_home.write("Downloads/film.iso", std::string(9000, 'f'));

  auto dry = clean({"--dry-run", "user-caches", "downloads"});
  EXPECT_EQ(dry.exitCode, 0) << dry.err;
  EXPECT_EQ(dry.err, "");
  EXPECT_EQ(lineCount(dry.out), 5u) << dry.out;  // four items and the total
  // The two spaces and the newline tie the match to a whole path at the end of a line. Without the
  // newline, ".cache/thumbnails" would also be found inside the line for
  // ".cache/thumbnails/a.png".
  for (const std::string p : {m_cache + "/thumbnails/a.png", m_cache + "/thumbnails", m_cache + "/b",
                              m_home / "Downloads/film.iso"})
    EXPECT_NE(dry.out.find("  " + p + "\n"), std::string::npos) << p << "\n" << dry.out;
  EXPECT_EQ(dry.out.find("mozilla"), std::string::npos);
  EXPECT_NE(dry.out.find("Total: 4 items, "), std::string::npos) << dry.out;
  EXPECT_TRUE(exists(m_cache + "/b") && exists(m_home / "Downloads/film.iso"));

  auto json = clean({"--dry-run", "--json", "downloads"});
  EXPECT_EQ(json.exitCode, 0) << json.err;
  EXPECT_NE(json.out.find("{\"path\": \"" + (m_home / "Downloads/film.iso") + "\", \"bytes\": "), std::string::npos)
      << json.out;
  // 9000 is the length of the content written above. The value of "bytes" is left open; only its
  // presence is checked.
  EXPECT_NE(json.out.find("\"size\": 9000, \"folder\": false}"), std::string::npos) << json.out;
  EXPECT_NE(json.out.find("\"count\": 1, "), std::string::npos) << json.out;

  auto removed = clean({"--yes", "user-caches", "downloads"});
  EXPECT_EQ(removed.exitCode, 0) << removed.err;
  EXPECT_EQ(removed.err, "");
  // rfind with position 0 can match only at the start, so this tests how the output begins. The
  // count equals the dry run's: two files and one folder from the cache, one file from Downloads.
  EXPECT_EQ(removed.out.rfind("Removed 4 items, ", 0), 0u) << removed.out;
  EXPECT_FALSE(exists(m_cache + "/thumbnails") || exists(m_cache + "/b") || exists(m_home / "Downloads/film.iso"));
  EXPECT_TRUE(exists(m_cache + "/mozilla/keep"));
  EXPECT_TRUE(exists(m_home / "Downloads"));

  // The mozilla folder is still in the cache, yet there is nothing to clean, and that counts as
  // success.
  auto again = clean({"--yes", "user-caches"});
  EXPECT_EQ(again.exitCode, 0);
  EXPECT_EQ(again.out, "Nothing to clean.\n");
}

TEST_F(CleanCommand, WithoutTargetsThePreferencesChoose) {
  // Every target set, so that nothing outside the temporary home is listed.
  m_home.write(".config/Twinsift/Twinsift.conf",
               "[General]\nSystemCaches=0\nUserCaches=false\nSystemLogs=0\nUserLogs=2\nUserTrash=0\n"
               "UserDownloads=true\nSpaceAlarm=0.1\n");
  m_home.write(".cache/c", "c");
  m_home.write("Downloads/d", "d");
  auto r = clean({"--dry-run"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // One line for Downloads/d and one for the total. The file .cache/c would add a third if
  // UserCaches=false were not respected.
  EXPECT_EQ(lineCount(r.out), 2u) << r.out;
  EXPECT_NE(r.out.find("  " + (m_home / "Downloads/d") + "\n"), std::string::npos) << r.out;
}

TEST_F(CleanCommand, ItAsksOnATerminalOnlyAndRefusesBadArguments) {
  m_home.write("Downloads/d", "d");
  auto noTerminal = clean({"downloads"});
  EXPECT_EQ(noTerminal.exitCode, 2);
  EXPECT_NE(noTerminal.err.find("--yes"), std::string::npos) << noTerminal.err;
  // Each row has a single fault: an unknown target, an unknown option, --admin together with
  // --dry-run, and a tool given without --admin. The empty output and the file checked at the end
  // show that the command refuses before it removes anything.
  for (const auto& args : std::vector<std::vector<std::string>>{{"--yes", "nowhere"},
                                                                {"--yes", "--frobnicate", "downloads"},
                                                                {"--admin", "--dry-run", "downloads"},
                                                                {"--yes", "--elevation-tool=/x", "downloads"}}) {
    auto r = clean(args);
    EXPECT_EQ(r.exitCode, 2) << args[1];
    EXPECT_EQ(r.out, "") << args[1];
  }
  EXPECT_TRUE(exists(m_home / "Downloads/d"));
}

TEST_F(CleanCommand, WhatTheUserMayNotRemoveStaysAndIsNamedUnlessTheSessionIsOpen) {
  if (!test::isRoot()) GTEST_SKIP() << "needs root to play a user who may not delete";
  // Has to come before the first clean() call, which passes this path on as XDG_CACHE_HOME.
  m_cache = m_home / "nobody-cache";
  m_home.write("nobody-cache/own", "mine");
  const std::string rootsFile = m_home.write("nobody-cache/roots/file", std::string(6000, 'r'));
  // Removing an entry needs write permission on the folder that holds it. Owning the cache folder
  // lets 65534 remove "own", while "roots" still belongs to root, so the file in it stays and
  // keeps its folder from being removed.
  ASSERT_EQ(::chown(m_cache.c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chown((m_cache + "/own").c_str(), 65534, 65534), 0);

  // nobody runs a copy it may reach: the build tree may sit below a folder only root can enter.
  auto closed = clean({"--yes", "user-caches"}, test::asNobody(), test::reachableCopy(test::cliPath()));
  // Status 1 means that something stayed, even though another item was removed in the same run.
  EXPECT_EQ(closed.exitCode, 1) << closed.err;
  EXPECT_NE(closed.err.find("not removed " + rootsFile + ": "), std::string::npos) << closed.err;
  EXPECT_NE(closed.out.find("Removed 1 items, "), std::string::npos) << closed.out;
  EXPECT_NE(closed.out.find("2 items stayed, "), std::string::npos) << closed.out;  // the file and its folder
  EXPECT_FALSE(exists(m_cache + "/own"));
  EXPECT_EQ(test::readFile(rootsFile), std::string(6000, 'r'));

  // The shim needs CAP_SETUID to start the helper as root; the command's own
  // file access stays nobody's.
  test::reachableCopy(std::string(TWINSIFT_BINARY_DIR) + "/twinsift-helper");
  // Ambient capabilities survive the start of an ordinary program, so they pass through env and
  // the command to the shim. A capability must be inheritable before it can be ambient, hence both
  // options.
  auto open = clean({"--yes", "--json", "--admin", "--elevation-tool=" + kShim, "user-caches"},
                    {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--inh-caps=+setuid,+setgid",
                     "--ambient-caps=+setuid,+setgid", "--"},
                    test::reachableCopy(test::cliPath()));
  EXPECT_EQ(open.exitCode, 0) << open.err;
  // The two are the file and the folder that the first run had to leave; "own" is already gone.
  EXPECT_NE(open.out.find("{\"removed\": {\"count\": 2, \"bytes\": "), std::string::npos) << open.out;
  EXPECT_NE(open.out.find("\"stayed\": {\"count\": 0, \"bytes\": 0, \"items\": []}"), std::string::npos) << open.out;
  EXPECT_FALSE(exists(m_cache + "/roots"));
  EXPECT_TRUE(exists(m_cache));
}

}  // namespace
