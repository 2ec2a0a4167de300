// SPDX-License-Identifier: GPL-3.0-or-later
// twinsift-cli dupes --remove / --admin on real files: what goes, what stays,
// and the exit status. The administrator session runs the real helper through
// the test shim, with the command as nobody.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "support/TestSupport.h"

using namespace twinsift;
using twinsift::test::exists;
using twinsift::test::TempDir;

namespace {

const std::string kShim = test::reachableCopy(std::string(TWINSIFT_SOURCE_DIR) + "/tests/removal/elevate-shim.sh");

test::ProcessResult dupes(const std::vector<std::string>& args, const std::vector<std::string>& prefix = {},
                          const std::string& cli = test::cliPath()) {
  std::vector<std::string> argv = prefix;
  argv.push_back(cli);
  argv.push_back("dupes");
  argv.insert(argv.end(), args.begin(), args.end());
  return test::run(argv);
}

TEST(DupesRemove, RemovesEveryCopyButTheLastOfEachGroup) {
  TempDir dir;
  for (const char* p : {"a/one", "b/one", "c/one"}) dir.write(p, "one");
  for (const char* p : {"a/two", "b/-two \xff"}) dir.write(p, "two");
  dir.write("a/single", "alone");

  // Without --remove nothing goes.
  auto listed = dupes({dir.path()});
  ASSERT_EQ(listed.exitCode, 0) << listed.err;
  for (const char* p : {"a/one", "b/one", "c/one", "a/two", "b/-two \xff"}) EXPECT_TRUE(exists(dir / p)) << p;

  auto r = dupes({"--remove", dir.path()});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // What was printed is what went; one copy of each content stays.
  size_t removed = 0;
  for (size_t pos = 0; (pos = r.out.find('\n', pos)) != std::string::npos; ++pos) ++removed;
  EXPECT_EQ(removed, 3u) << r.out;
  int ones = 0, twos = 0;
  for (const char* p : {"a/one", "b/one", "c/one"}) ones += exists(dir / p);
  for (const char* p : {"a/two", "b/-two \xff"}) twos += exists(dir / p);
  EXPECT_EQ(ones, 1);
  EXPECT_EQ(twos, 1);
  EXPECT_TRUE(exists(dir / "a/single"));
  for (size_t pos = 0, nl; (nl = r.out.find('\n', pos)) != std::string::npos; pos = nl + 1)
    EXPECT_FALSE(exists(r.out.substr(pos, nl - pos)));
}

TEST(DupesRemove, KeepRulesAndReferenceFolders) {
  // Each run on a fresh copy of the same table: which file stays of the group
  // a/new (newest), b/older-copy (oldest), c/x (shortest path); ref/ is
  // searched only as a reference folder, and its copy always stays.
  struct Row {
    std::vector<std::string> args;
    std::vector<std::string> stay;  // relative paths; the others go
  } rows[] = {
      {{}, {"a/new", "ref/original"}},  // the last leaf of the group
      {{"--keep", "newest"}, {"a/new", "ref/original"}},
      {{"--keep", "oldest"}, {"b/older-copy", "ref/original"}},
      {{"--keep=shortest"}, {"c/x", "ref/original"}},
      {{"--reference", "ref"}, {"ref/original", "a/new"}},
      {{"--reference", "ref", "--keep", "newest"}, {"ref/original", "a/new"}},
      {{"--reference", "ref", "--keep", "oldest"}, {"ref/original", "b/older-copy"}},
      {{"--reference", "ref", "--keep", "shortest"}, {"ref/original", "c/x"}},
  };
  for (const auto& row : rows) {
    TempDir dir;
    const char* files[] = {"a/new", "b/older-copy", "c/x", "ref/original"};
    const time_t times[] = {4000, 1000, 2000, 3000};
    for (size_t i = 0; i < 4; ++i) {
      dir.write(files[i], "identical");
      struct timespec ts[2] = {{times[i], 0}, {times[i], 0}};
      ASSERT_EQ(::utimensat(AT_FDCWD, (dir / files[i]).c_str(), ts, 0), 0);
    }
    std::vector<std::string> args = {"--remove"};
    for (const auto& a : row.args) args.push_back(a == "ref" ? dir / "ref" : a);
    for (const char* f : {"b", "a", "c"}) args.push_back(dir / f);
    auto r = dupes(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");  // a reference copy is not even offered to the removal
    for (const char* f : files) {
      const bool stays = std::find(row.stay.begin(), row.stay.end(), f) != row.stay.end();
      EXPECT_EQ(exists(dir / f), stays) << f << " with " << (row.args.empty() ? "" : row.args.back());
    }
  }
}

TEST(DupesRemove, AFolderAndALinkToItLoseNothing) {
  TempDir dir;
  dir.write("Documents/report.txt", "text");
  dir.write("Documents/notes/a", "note");
  ASSERT_EQ(::symlink("Documents", (dir / "link").c_str()), 0);
  auto r = dupes({"--remove", dir.path()});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(exists(dir / "Documents/report.txt"));
  EXPECT_TRUE(exists(dir / "Documents/notes/a"));
  EXPECT_TRUE(exists(dir / "link"));
}

TEST(DupesRemove, FailuresGoToStandardErrorAndAdminRemovesThem) {
  if (!test::isRoot()) GTEST_SKIP() << "needs root to play a user who may not delete";
  TempDir dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  // Root's copies in root's folders: nobody may read them but not remove them.
  for (const char* p : {"x/1", "y/1", "z/1"}) dir.write(p, "same");

  auto r = dupes({"--remove", dir.path()}, test::asNobody());
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
  EXPECT_NE(r.err.find("not removed " + dir.path() + "/"), std::string::npos) << r.err;

  // The shim needs CAP_SETUID to start the helper as root; the command's own
  // file access stays nobody's, so it looks for its helper beside a copy of
  // itself that nobody may reach.
  test::reachableCopy(std::string(TWINSIFT_BINARY_DIR) + "/twinsift-helper");
  auto admin = dupes({"--remove", "--admin", "--elevation-tool=" + kShim, dir.path()},
                     {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--inh-caps=+setuid,+setgid",
                      "--ambient-caps=+setuid,+setgid", "--"},
                     test::reachableCopy(test::cliPath()));
  EXPECT_EQ(admin.exitCode, 0) << admin.err;
  EXPECT_EQ(std::count(admin.out.begin(), admin.out.end(), '\n'), 2) << admin.out;
  int left = 0;
  for (const char* p : {"x/1", "y/1", "z/1"}) left += exists(dir / p);
  EXPECT_EQ(left, 1);

  // A session that cannot be opened removes nothing.
  dir.write("x/2", "again");
  dir.write("y/2", "again");
  auto refused = test::run({test::cliPath(), "dupes", "--remove", "--admin", "--elevation-tool=/bin/false",
                            dir.path()});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_TRUE(exists(dir / "x/2") && exists(dir / "y/2"));
}

TEST(DupesRemove, AdminAndToolGoWithRemoveOnly) {
  TempDir dir;
  dir.write("a", "1");
  dir.write("b", "1");
  for (auto args : std::vector<std::vector<std::string>>{{"--admin", dir.path()},
                                                         {"--elevation-tool=/x", "--remove", dir.path()},
                                                         {"--remove", "--json", dir.path()}}) {
    auto r = dupes(args);
    EXPECT_EQ(r.exitCode, 2) << args[0];
  }
  EXPECT_TRUE(exists(dir / "a") && exists(dir / "b"));
}

TEST(DupesRemove, TrashLinkAndCloneExcludeEachOtherAndGoWithRemove) {
  TempDir dir;
  dir.write("a", "1");
  dir.write("b", "1");
  for (auto args : std::vector<std::vector<std::string>>{{"--trash", dir.path()},
                                                         {"--link", "--json", dir.path()},
                                                         {"--remove", "--trash", "--link", dir.path()},
                                                         {"--remove", "--link", "--clone", dir.path()}}) {
    auto r = dupes(args);
    EXPECT_EQ(r.exitCode, 2) << args[0] << " " << args[1];
  }
  EXPECT_TRUE(exists(dir / "a") && exists(dir / "b"));
}

TEST(DupesRemove, TrashAndLinkInsteadOfDeleting) {
  TempDir dir;
  const std::string data = dir.mkdir("data");
  for (const char* p : {"t/a/one", "t/b/one \xff"}) dir.write(p, "trash me");
  for (const char* p : {"l/a/two", "l/b/two", "l/c/two"}) dir.write(p, "link me");

  auto trashed = test::run({test::cliPath(), "dupes", "--remove", "--trash", dir / "t"}, {"XDG_DATA_HOME=" + data});
  ASSERT_EQ(trashed.exitCode, 0) << trashed.err;
  const std::string gone = trashed.out.substr(0, trashed.out.find('\n'));
  EXPECT_FALSE(exists(gone));
  const std::string name = gone.substr(gone.rfind('/') + 1);
  EXPECT_EQ(test::readFile(data + "/Trash/files/" + name), "trash me");
  EXPECT_NE(test::readFile(data + "/Trash/info/" + name + ".trashinfo").find("\nPath=" + dir.path() + "/t/"),
            std::string::npos);

  auto linked = dupes({"--remove", "--link", dir / "l"});
  ASSERT_EQ(linked.exitCode, 0) << linked.err;
  for (const char* p : {"l/a/two", "l/b/two", "l/c/two"}) {
    struct stat st;
    ASSERT_EQ(::stat((dir / p).c_str(), &st), 0) << p;
    EXPECT_EQ(st.st_nlink, 3u) << p;
    EXPECT_EQ(test::readFile(dir / p), "link me");
  }
  auto again = dupes({dir / "l"});  // one file with three names: no duplicates left
  EXPECT_EQ(again.out, "");
}

}  // namespace
