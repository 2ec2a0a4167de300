// SPDX-License-Identifier: GPL-3.0-or-later
// Removal with the caller's rights and through the administrator session, on
// real files. The user who may not delete is a child run as nobody (setpriv);
// the elevation tool is a shim that starts the real helper as root.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <cerrno>
#include <cstdlib>
#include <sstream>

#include "platform/UserDefaults.h"
#include "removal/OvAuthorization.h"
#include "removal/PrivilegedHelper.h"
#include "support/TestSupport.h"

using twinsift::platform::UserDefaults;
using twinsift::removal::OvAuthorization;
using twinsift::removal::PrivilegedHelper;
using twinsift::removal::RemovalOutcome;
using twinsift::removal::TreeRemover;
using Status = RemovalOutcome::Status;
using twinsift::test::exists;
using twinsift::test::LogCapture;
using twinsift::test::ProcessResult;
using twinsift::test::TempDir;

namespace {

constexpr uid_t kNobody = 65534;
const std::string kProbe = REMOVAL_PROBE;
const std::string kHelper = TWINSIFT_HELPER;
const std::string kShim = twinsift::test::reachableCopy(std::string(TWINSIFT_SOURCE_DIR) + "/tests/removal/elevate-shim.sh");
const std::string kFakeHelper = std::string(TWINSIFT_SOURCE_DIR) + "/tests/removal/fake-helper.sh";

mode_t modeOf(const std::string& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

std::vector<std::string> names(const std::string& dir) {
  std::vector<std::string> out;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") out.emplace_back(e->d_name);
    ::closedir(d);
  }
  std::sort(out.begin(), out.end());
  return out;
}

void own(const std::string& p, uid_t uid, mode_t mode) {
  ASSERT_EQ(::lchown(p.c_str(), uid, uid), 0) << p;
  ASSERT_EQ(::chmod(p.c_str(), mode), 0) << p;
}

std::vector<std::string> lines(const std::string& text, const std::string& containing) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);)
    if (l.find(containing) != std::string::npos) out.push_back(l);
  return out;
}

constexpr uid_t kOther = 12345;  // a second unprivileged user, who shares a folder with nobody

// Runs a shell script as kOther, with `args` as $1, $2, ...
void asOther(const std::string& script, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"setpriv", "--reuid=" + std::to_string(kOther), "--regid=" + std::to_string(kOther),
                                   "--clear-groups", "--", "sh", "-ec", script, "sh"};
  argv.insert(argv.end(), args.begin(), args.end());
  ProcessResult r = twinsift::test::run(argv);
  ASSERT_EQ(r.exitCode, 0) << script << ": " << r.err;
}

// Runs removal-probe as nobody. With `session`, the probe opens the session
// first and keeps CAP_SETUID for the shim only (its own file access is
// nobody's), so that the helper can run as root the way pkexec runs it.
ProcessResult probeAsNobody(const std::vector<std::string>& paths, bool session,
                            const std::vector<std::string>& options = {}, const std::function<void()>& between = {}) {
  std::vector<std::string> argv = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  if (session) {
    argv.insert(argv.end(), {"--inh-caps=+setuid,+setgid", "--ambient-caps=+setuid,+setgid"});
  }
  argv.insert(argv.end(), {"--", kProbe, "--tool=" + kShim, "--helper=" + kHelper});
  if (session) argv.push_back("--open");
  argv.insert(argv.end(), options.begin(), options.end());
  if (between) argv.push_back("--pause");
  argv.push_back("--");
  argv.insert(argv.end(), paths.begin(), paths.end());
  if (!between) return twinsift::test::run(argv, {"TWINSIFT_LOG_STDERR=1"});
  return twinsift::test::runPaused(argv, {"TWINSIFT_LOG_STDERR=1"}, "recorded\n", between, "go\n");
}

class Removal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!twinsift::test::isRoot()) GTEST_SKIP() << "needs root to play a user who may not delete";
    ASSERT_EQ(::chmod(m_dir.path().c_str(), 0755), 0);
  }
  TempDir m_dir;
};

TEST_F(Removal, ReadOnlyFileInWritableFolderGoesWithoutTheSession) {
  const std::string mine = m_dir.mkdir("mine");
  const std::string file = m_dir.write("mine/read-only", "x");
  own(mine, kNobody, 0755);
  own(file, kNobody, 0444);
  ProcessResult r = probeAsNobody({file}, false);
  EXPECT_EQ(r.out, "removed " + file + "\n") << r.err;
  EXPECT_TRUE(lines(r.err, "Clean deletable file failed").empty()) << r.err;
  EXPECT_FALSE(exists(file));
}

TEST_F(Removal, ClosedSessionAnswersNoWithOneLogLine) {
  const std::string file = m_dir.write("system/file", "x");  // root's, in root's folder
  ProcessResult r = probeAsNobody({file}, false);
  EXPECT_EQ(r.out, "kept " + file + "\n") << r.err;
  EXPECT_EQ(lines(r.err, "Clean deletable file failed"),
            std::vector<std::string>{"Clean deletable file failed: " + file + "-Permission denied"});
  EXPECT_TRUE(exists(file));
  EXPECT_EQ(modeOf(file), 0644);
}

TEST_F(Removal, OpenSessionRemovesWhatTheUserMayNot) {
  const std::string file = m_dir.write("system/file", "x");
  m_dir.write("system/tree/a/b/c", "x");
  const std::string tree = m_dir / "system/tree";
  const std::string sibling = m_dir.write("system/sibling", "x");
  ProcessResult r = probeAsNobody({file, tree}, true);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "removed " + file + "\nremoved " + tree + "\n") << r.err;
  EXPECT_FALSE(exists(file));
  EXPECT_FALSE(exists(tree));
  EXPECT_TRUE(exists(sibling));
}

TEST_F(Removal, FailedRemovalLeavesEveryModeAsItWas) {
  // nobody's folders without owner rights, holding a folder of root's that
  // nobody cannot empty: the owner gets rwx to try, then the old mode back.
  const std::string w = m_dir.mkdir("w");
  const std::string top = m_dir.mkdir("w/own");
  const std::string sub = m_dir.mkdir("w/own/sub");
  m_dir.write("w/own/sub/roots/file", "x");
  own(w, kNobody, 0755);
  own(sub, kNobody, 0500);
  own(top, kNobody, 0550);
  // A read-only file in a read-only folder of nobody's: it cannot be removed,
  // and neither it nor its folder becomes writable for it.
  const std::string ro = m_dir.mkdir("ro");
  const std::string roFile = m_dir.write("ro/file", "x");
  own(roFile, kNobody, 0444);
  own(ro, kNobody, 0555);

  ProcessResult r = probeAsNobody({top, roFile}, false);
  EXPECT_EQ(r.out, "kept " + top + "\nkept " + roFile + "\n") << r.err;
  EXPECT_EQ(modeOf(top), 0550);
  EXPECT_EQ(modeOf(sub), 0500);
  EXPECT_EQ(modeOf(ro), 0555);
  EXPECT_EQ(modeOf(roFile), 0444);
  EXPECT_TRUE(exists(m_dir / "w/own/sub/roots/file"));
}

TEST_F(Removal, DashNamesAndNonUtf8NamesAreRemovedAsThemselves) {
  const std::vector<std::string> gone = {"-rf", "--", "-", "\xff\xfe.bin", "-d"};
  const std::vector<std::string> kept = {"-r", "f", "keep", "\xff", "d"};
  for (const auto& n : kept) m_dir.write("sys/" + n, "keep");
  for (const auto& n : gone) m_dir.write("sys/" + n, "go");
  ASSERT_EQ(::unlink((m_dir / "sys/-d").c_str()), 0);
  m_dir.write("sys/-d/inner", "go");
  std::vector<std::string> paths;
  for (const auto& n : gone) paths.push_back(m_dir / ("sys/" + n));

  // Root's files, so every one goes through the helper.
  ProcessResult r = probeAsNobody(paths, true);
  EXPECT_EQ(lines(r.out, "removed").size(), gone.size()) << r.out << r.err;
  std::vector<std::string> expect = kept;
  std::sort(expect.begin(), expect.end());
  EXPECT_EQ(names(m_dir / "sys"), expect);

  // And the same with the caller's own rights.
  for (const auto& n : gone) m_dir.write("own/" + (n == "-d" ? "-e" : n), "go");
  for (const auto& n : kept) m_dir.write("own/" + n, "keep");
  for (const auto& n : gone) {
    const std::string p = m_dir / ("own/" + (n == "-d" ? "-e" : n));
    EXPECT_TRUE(OvAuthorization::synFastRemovePath(p, TreeRemover::identityAt(p)).removed()) << n;
  }
  EXPECT_EQ(names(m_dir / "own"), expect);
}

// Another user who may write a folder on the path swaps a folder of the pair
// for a link after the scan: the removal must not follow it, as the user or
// as root.
TEST_F(Removal, AFolderSwappedForALinkAfterTheScanStopsTheRemoval) {
  const std::string home = m_dir.mkdir("home");
  const std::string mine = m_dir.write("home/private/file.bin", "content");
  own(home, kNobody, 0700);
  own(m_dir / "home/private", kNobody, 0700);
  own(mine, kNobody, 0600);
  const std::string roots = m_dir.write("rootdir/file.bin", "content");
  const std::string shared = m_dir.mkdir("shared");
  own(shared, kOther, 0777);
  struct Row {
    const char* name;
    std::string target;
    bool session;
  } rows[] = {
      {"into nobody's own folder", m_dir / "home/private", false},
      {"into nobody's own folder, session open", m_dir / "home/private", true},
      {"into a folder of root's, session open", m_dir / "rootdir", true},
  };
  for (const auto& row : rows) {
    const std::string pair = shared + "/pair";
    const std::string copy = m_dir.write("shared/pair/file.bin", "content");
    own(pair, kOther, 0777);
    own(copy, kNobody, 0644);
    ProcessResult r = probeAsNobody({copy}, row.session, {}, [&] {
      asOther("mv \"$1\" \"$1.old\"; ln -s \"$2\" \"$1\"", {pair, row.target});
    });
    EXPECT_EQ(r.out, "recorded\nkept " + copy + "\n") << row.name << ": " << r.err;
    EXPECT_NE(r.err.find("a folder of its path is a link: pair"), std::string::npos) << row.name << ": " << r.err;
    EXPECT_TRUE(exists(mine)) << row.name;
    EXPECT_TRUE(exists(roots)) << row.name;
    EXPECT_TRUE(exists(pair + ".old/file.bin")) << row.name;
    ASSERT_EQ(::unlink(pair.c_str()), 0);
    twinsift::test::removeTree(pair + ".old");
  }

  // The Large File Finder removes with the user's own rights only: an open
  // session changes nothing for it.
  ProcessResult r = probeAsNobody({roots}, true, {"--large"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "kept " + roots + "\n") << r.err;
  EXPECT_NE(r.err.find("not removed: Permission denied"), std::string::npos) << r.err;
  EXPECT_TRUE(exists(roots));
}

// The session object itself, in this process, with the shim as the tool.
class Session : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!twinsift::test::isRoot()) GTEST_SKIP() << "the helper checks for root-owned pipes";
    UserDefaults::standardUserDefaults().setString(OvAuthorization::kElevationToolKey, kShim);
    OvAuthorization::setHelperPathForTesting(kHelper);
    ::setenv("TWINSIFT_SHIM_MARK", m_mark.c_str(), 1);
  }
  void TearDown() override {
    OvAuthorization::shareOvAuthorization().freeAuthorization();
    UserDefaults::standardUserDefaults().removeObjectForKey(OvAuthorization::kElevationToolKey);
    OvAuthorization::setHelperPathForTesting({});
    ::unsetenv("TWINSIFT_SHIM_MARK");
    ::unsetenv("TWINSIFT_SHIM_REFUSE");
  }
  size_t starts() const { return lines(twinsift::test::readFile(m_mark), "started").size(); }

  TempDir m_dir;
  std::string m_mark = m_dir / "starts";
};

TEST_F(Session, OpensOnceClosesAndReopens) {
  auto& s = OvAuthorization::shareOvAuthorization();
  EXPECT_TRUE(s.freeAuthorization());  // closing a closed session does nothing
  EXPECT_EQ(s.getAuthorizationRet(), nullptr);
  EXPECT_TRUE(s.allocAuthorization());
  EXPECT_TRUE(s.allocAuthorization());  // already open: no second password dialog
  EXPECT_EQ(starts(), 1u);
  auto ref = s.getAuthorizationRet();
  ASSERT_NE(ref, nullptr);
  EXPECT_TRUE(s.freeAuthorization());
  EXPECT_FALSE(s.isValid());
  EXPECT_EQ(s.getAuthorizationRet(), nullptr);
  // A reference taken before closing still works until it is dropped.
  const std::string f = m_dir.write("f", "x");
  EXPECT_TRUE(ref->remove(f, TreeRemover::identityAt(f)).removed());
  EXPECT_FALSE(exists(f));
  ref.reset();
  EXPECT_TRUE(s.allocAuthorization());
  EXPECT_EQ(starts(), 2u);
}

TEST_F(Session, RefusedOrBrokenStartsLeaveItClosed) {
  auto& s = OvAuthorization::shareOvAuthorization();
  auto& defaults = UserDefaults::standardUserDefaults();
  struct Row {
    std::string tool, helper, refuse, line;
  } rows[] = {
      {kShim, kHelper, "1", "Copy Rights Unsuccessful: 126"},                        // dialog dismissed
      {m_dir / "no-such-tool", kHelper, "", "Error Creating Initial Authorization: 2"},
      {"relative/pkexec", kHelper, "", "Error Creating Initial Authorization: 22"},
      {"/bin/echo", kHelper, "", "Make ExternalForm Unsuccessful: -1"},              // answers, but not as our helper
  };
  for (const auto& r : rows) {
    LogCapture log;
    defaults.setString(OvAuthorization::kElevationToolKey, r.tool);
    OvAuthorization::setHelperPathForTesting(r.helper);
    if (r.refuse.empty()) ::unsetenv("TWINSIFT_SHIM_REFUSE");
    else ::setenv("TWINSIFT_SHIM_REFUSE", r.refuse.c_str(), 1);
    EXPECT_FALSE(s.allocAuthorization()) << r.tool;
    EXPECT_FALSE(s.isValid());
    EXPECT_TRUE(log.contains(r.line)) << r.line << " / " << (log.lines().empty() ? "" : log.lines().back());
  }
}

TEST_F(Session, PrivilegedRemovalIsJudgedByTheReplyAndTheItem) {
  const std::string f = m_dir.write("f", "x");
  const auto removeAt = [](const std::string& p) {
    return OvAuthorization::removeItemAtPath(p, TreeRemover::identityAt(p)).removed();
  };
  // Closed: NO, and nothing is started.
  EXPECT_FALSE(removeAt(f));
  EXPECT_EQ(starts(), 0u);

  auto& s = OvAuthorization::shareOvAuthorization();
  ASSERT_TRUE(s.allocAuthorization());
  EXPECT_FALSE(removeAt("f"));  // relative: never sent
  EXPECT_FALSE(removeAt(m_dir / "missing"));
  EXPECT_TRUE(removeAt(f));
  EXPECT_FALSE(exists(f));
  s.freeAuthorization();

  // A helper that says "removed" and removes nothing does not make a removal.
  OvAuthorization::setHelperPathForTesting(kFakeHelper);
  const std::string g = m_dir.write("g", "x");
  ASSERT_TRUE(s.allocAuthorization());
  EXPECT_FALSE(removeAt(g));
  EXPECT_TRUE(exists(g));
}

TEST_F(Session, WorkersShareOneHelper) {
  auto& s = OvAuthorization::shareOvAuthorization();
  ASSERT_TRUE(s.allocAuthorization());
  std::vector<std::string> files;
  for (int i = 0; i < 80; ++i) files.push_back(m_dir.write("many/" + std::to_string(i), std::to_string(i)));
  std::atomic<int> removed{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < 4; ++w)
    workers.emplace_back([&, w] {
      for (size_t i = w; i < files.size(); i += 4) removed += OvAuthorization::removeItemAtPath(files[i], TreeRemover::identityAt(files[i])).removed() ? 1 : 0;
    });
  for (auto& t : workers) t.join();
  EXPECT_EQ(removed.load(), 80);
  EXPECT_TRUE(names(m_dir / "many").empty());
  EXPECT_EQ(starts(), 1u);
}

// The helper on its own: what it refuses.
TEST_F(Session, HelperRefusesLinksRelativePathsAndStrangers) {
  const std::string victim = m_dir.write("real/victim", "x");
  const std::string outside = m_dir.write("outside/keep", "x");
  ASSERT_EQ(::symlink((m_dir / "real").c_str(), (m_dir / "lnk").c_str()), 0);
  m_dir.write("tree/file", "x");
  ASSERT_EQ(::symlink((m_dir / "outside").c_str(), (m_dir / "tree/inner").c_str()), 0);

  PrivilegedHelper h;
  ASSERT_EQ(h.start(kShim, kHelper), PrivilegedHelper::StartResult::Started);
  struct Row {
    std::string path;
    Status status;
    int err;
  } rows[] = {
      {m_dir / "lnk/victim", Status::Skipped, 0},  // a link among the folders: refused
      {"relative/path", Status::NotRemoved, EINVAL},
      {"/", Status::NotRemoved, EINVAL},
      {m_dir / "real/../real/victim", Status::NotRemoved, EINVAL},
      {m_dir / "missing", Status::NotRemoved, ENOENT},
      {m_dir / "lnk", Status::Removed, 0},   // the link itself goes, not what it points to
      {m_dir / "tree", Status::Removed, 0},  // and a link inside a tree is not entered
      {std::string(5000, 'a').insert(0, "/"), Status::NotRemoved, ENAMETOOLONG},
  };
  // What the scan saw: the victim itself, so that only the link is in the way.
  const auto seen = [&](const std::string& p) {
    return TreeRemover::identityAt(p == m_dir / "lnk/victim" ? victim : p);
  };
  for (const auto& r : rows) {
    RemovalOutcome got = h.remove(r.path, seen(r.path));
    EXPECT_EQ(got.status, r.status) << r.path.substr(0, 80) << ": " << got.describe();
    EXPECT_EQ(got.error, r.err) << r.path.substr(0, 80) << ": " << got.describe();
  }
  EXPECT_TRUE(exists(victim));
  EXPECT_TRUE(exists(outside));
  EXPECT_FALSE(exists(m_dir / "tree"));
  EXPECT_TRUE(h.alive());

  // Started by someone who does not hold its pipes (here a shell that handed
  // them on), it serves nobody.
  ProcessResult r = twinsift::test::run(
      {"sh", "-c", "printf 'rm\\000%s\\000' \"$1\" | \"$0\"; echo status $?", kHelper, victim});
  EXPECT_EQ(r.out, "status 2\n") << r.err;
  EXPECT_TRUE(exists(victim));
}

}  // namespace
