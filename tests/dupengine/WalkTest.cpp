// SPDX-License-Identifier: GPL-3.0-or-later
// Which files are candidates: hidden entries, system folders, links, bundles,
// sizes, and folders reached twice.
#include <dirent.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "EngineSupport.h"
#include "removal/FolderStack.h"
#include "removal/TreeRemover.h"
#include "support/TestSupport.h"

using namespace twinsift;
using twinsift::test::ProcessResult;
using twinsift::test::TempDir;

namespace {
bool has(const std::vector<std::string>& v, const std::string& s) { return std::find(v.begin(), v.end(), s) != v.end(); }
}  // namespace

TEST(Walk, CandidateRules) {
  TempDir dir;
  dir.write("plain", "x");
  dir.write("empty", "");
  dir.write(".hidden", "x");
  dir.write(".hdir/inside", "x");
  dir.write("sub/.h2/deep", "x");
  dir.write("sub/file", "x");
  dir.write("System/kept", "x");  // only "/" has system folders
  dir.write("target/t", "x");
  dir.write("sub/deeper/d", "x");
  ::symlink((dir / "target").c_str(), (dir / "toTarget").c_str());        // first level: followed
  ::symlink((dir / "target").c_str(), (dir / "sub/toTarget").c_str());    // deeper: never
  ::symlink((dir / "plain").c_str(), (dir / "sub/toPlain").c_str());      // deeper link to a file: never
  ::symlink("/nonexistent/twinsift", (dir / "dangling").c_str());
  ::mkfifo((dir / "fifo").c_str(), 0644);

  struct Row {
    std::string path;
    bool withHidden, withoutHidden;
  } rows[] = {
      {"plain", true, true},         {"empty", false, false},        {".hidden", true, false},
      {".hdir/inside", true, false}, {"sub/.h2/deep", true, false},   {"sub/file", true, true},
      {"System/kept", true, true},   {"sub/deeper/d", true, true},    {"sub/toTarget/t", false, false},
      {"sub/toPlain", false, false}, {"dangling", false, false},       {"fifo", false, false},
  };
  test::LogCapture log;
  auto with = test::walk(dir.path(), true), without = test::walk(dir.path(), false);
  ASSERT_TRUE(with.ok);
  for (const auto& r : rows) {
    EXPECT_EQ(has(with.files, dir / r.path), r.withHidden) << r.path;
    EXPECT_EQ(has(without.files, dir / r.path), r.withoutHidden) << r.path;
  }
  // target/t is met once, under the path that came first in the listing.
  EXPECT_EQ(has(with.files, dir / "target/t") + has(with.files, dir / "toTarget/t"), 1);
  EXPECT_TRUE(log.contains("directory not exsts:" + (dir / "dangling")));
  // A search writes one debug line per candidate.
  test::engineGroups(dir.path());
  twinsift::platform::SystemLog::flush();
  EXPECT_TRUE(log.contains("file:" + (dir / "plain") + " filesize:1"));
  EXPECT_FALSE(log.contains("file:" + (dir / "empty") + " "));
}

TEST(Walk, LimitIsStrict) {
  TempDir dir;
  dir.write("ten", std::string(10, 'a'));
  dir.write("eleven", std::string(11, 'a'));
  auto w = test::walk(dir.path(), true, true, 10);
  EXPECT_EQ(w.files, std::vector<std::string>{dir / "eleven"});
}

TEST(Walk, HiddenChosenFolderYieldsNothingWithoutHidden) {
  TempDir dir;
  dir.write(".cfg/a/file", "x");
  EXPECT_TRUE(test::walk(dir / ".cfg", false).files.empty());
  EXPECT_EQ(test::walk(dir / ".cfg", true).files.size(), 1u);
}

TEST(Walk, BundlesAreRecordedOnceAndNotSearched) {
  TempDir dir;
  dir.write("Tool.app/Contents/a", "x");
  dir.write("Tool.app/Contents/b", "y");
  dir.write("Tool.app/Inner.app/c", "z");
  dir.write("sub/UPPER.APP/d", "x");
  dir.write("sub/Odd.application/e", "x");
  dir.write("sub/Empty.app/.keep", "");
  dir.mkdir("sub/Bare.app");
  auto w = test::walk(dir.path());
  std::vector<std::string> bundles = w.bundles;
  std::sort(bundles.begin(), bundles.end());
  EXPECT_EQ(bundles, (std::vector<std::string>{dir / "Tool.app", dir / "sub/Bare.app", dir / "sub/Empty.app",
                                               dir / "sub/UPPER.APP"}));
  EXPECT_EQ(w.files, std::vector<std::string>{dir / "sub/Odd.application/e"});
}

TEST(Walk, SystemFolderNames) {
  using twinsift::dup::getFileList;
  for (const char* p : {"/usr", "/etc/x", "/var", "/boot", "/bin", "/sbin/x", "/lib", "/lib64", "/libx32/a", "/run",
                        "/snap", "/srv", "/opt/x", "/media/usb", "/mnt"})
    EXPECT_TRUE(getFileList::IsSystemDirectory(p)) << p;
  for (const char* p : {"/home/x", "/root", "/tmp", "/Library", "/USR", "/binary", "/optional"})
    EXPECT_FALSE(getFileList::IsSystemDirectory(p)) << p;
  EXPECT_TRUE(getFileList::IsHiddenFile("/a/.b/c"));
  EXPECT_FALSE(getFileList::IsHiddenFile("/a/b.c/d"));

  // A fixture standing for "/": the switch leaves out exactly those folders.
  TempDir root;
  for (const char* d : {"usr", "etc", "var", "lib64", "media", "mnt", "home", "tmp"})
    root.write(std::string(d) + "/file", "x");
  for (bool system : {false, true}) {
    getFileList list;
    list.m_bSearchHiddenFile = true;
    list.m_bSearchSystemDirectory = system;
    list.m_systemRoot = root.path();
    std::vector<twinsift::dup::FileItemPtr> items;
    std::vector<std::string> bundles;
    ASSERT_TRUE(list.getListAtPath(root.path(), items, bundles, 0));
    std::vector<std::string> found;
    for (const auto& i : items) found.push_back(i->filePathName.substr(root.path().size() + 1));
    std::sort(found.begin(), found.end());
    const std::vector<std::string> all = {"etc/file",  "home/file", "lib64/file", "media/file",
                                          "mnt/file",  "tmp/file",  "usr/file",   "var/file"};
    const std::vector<std::string> user = {"home/file", "tmp/file"};
    EXPECT_EQ(found, system ? all : user);
  }
}

TEST(Walk, UnreadableChosenFolderFails) {
  test::LogCapture log;
  auto w = test::walk("/nonexistent/twinsift");
  EXPECT_FALSE(w.ok);
  EXPECT_TRUE(w.files.empty());
  EXPECT_TRUE(log.contains("get contents Of Directory At Path failed"));
}

// A link beside its target lists the same directory entries twice: they are
// one file each, and no group comes of it.
TEST(Walk, FolderReachedTwiceThroughALinkIsNoGroup) {
  TempDir dir;
  dir.write("Documents/report.txt", std::string(5000, 'r'));
  dir.write("Documents/sub/notes.txt", std::string(300, 'n'));
  ::symlink("Documents", (dir / "Docs").c_str());
  ::symlink(".", (dir / "self").c_str());
  EXPECT_EQ(test::walk(dir.path()).files.size(), 2u);
  EXPECT_TRUE(test::engineGroups(dir.path()).empty());
}

// Paths that are one inode are one file: hard links, and a first-level link
// beside its target (whose own size is here the target's).
TEST(Walk, OneFileUnderSeveralPathsIsOneCandidate) {
  TempDir dir;
  dir.write("a", "same");
  ASSERT_EQ(::link((dir / "a").c_str(), (dir / "b").c_str()), 0);
  dir.mkdir("sub");
  ASSERT_EQ(::link((dir / "a").c_str(), (dir / "sub/c").c_str()), 0);
  dir.write("abcdefgh", "12345678");
  ASSERT_EQ(::symlink("abcdefgh", (dir / "lnk").c_str()), 0);  // its text is as long as the target
  EXPECT_TRUE(test::engineGroups(dir.path()).empty());

  // With a real copy: one group of two files, the links as other names.
  dir.write("copy", "same");
  test::Groups groups = test::treeGroups(dir.path());
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].size(), 2u);
  EXPECT_TRUE(has(groups[0], dir / "copy"));
  ProcessResult json = test::run({test::cliPath(), "dupes", "--json", "--quiet", dir.path()});
  EXPECT_NE(json.out.find("\"links\": ["), std::string::npos) << json.out;
}

// Depth does not matter: a copy deeper than PATH_MAX is found and read.
TEST(Walk, ACopyDeeperThanAnyPathIsFound) {
  TempDir dir;
  dir.write("top/file", "deep content");
  std::string deep = "deep";
  for (int i = 0; i < 4000; ++i) deep += "/d";
  {
    removal::Fd cur(::open(dir.path().c_str(), O_PATH | O_DIRECTORY));
    for (const char* c : {"deep"}) {
      ASSERT_EQ(::mkdirat(cur.get(), c, 0755), 0);
      cur = removal::Fd(::openat(cur.get(), c, O_PATH | O_DIRECTORY));
    }
    for (int i = 0; i < 4000; ++i) {
      ASSERT_EQ(::mkdirat(cur.get(), "d", 0755), 0);
      cur = removal::Fd(::openat(cur.get(), "d", O_PATH | O_DIRECTORY));
    }
    removal::Fd f(::openat(cur.get(), "file", O_CREAT | O_WRONLY, 0644));
    ASSERT_EQ(::write(f.get(), "deep content", 12), 12);
  }
  test::Groups groups = test::treeGroups(dir.path());
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_TRUE(has(groups[0], dir / (deep + "/file")));
  EXPECT_TRUE(has(groups[0], dir / "top/file"));
  const std::string top = dir / "deep";
  EXPECT_TRUE(removal::TreeRemover::removeItem(top, removal::TreeRemover::identityAt(top), {}).removed());
}

// Pseudo file systems hold no files to compare: never entered, also when
// one is chosen directly.
TEST(Walk, PseudoFileSystemsAreNeverEntered) {
  for (const char* chosen : {"/sys/devices/system/cpu", "/proc/self", "/dev"}) {
    auto w = test::walk(chosen);
    EXPECT_TRUE(w.ok) << chosen;
    EXPECT_TRUE(w.files.empty()) << chosen << ": " << w.files.size() << " files, " << w.files[0];
  }
  if (!test::isRoot()) GTEST_SKIP() << "mounting needs root";
  TempDir dir;
  dir.write("real/file", "x");
  const std::string sys = dir.mkdir("sys"), proc = dir.mkdir("sub/proc");
  ASSERT_EQ(::mount("sysfs", sys.c_str(), "sysfs", 0, nullptr), 0);
  ASSERT_EQ(::mount("/proc", proc.c_str(), nullptr, MS_BIND | MS_REC, nullptr), 0);
  auto w = test::walk(dir.path());
  ::umount2(sys.c_str(), MNT_DETACH);
  ::umount2(proc.c_str(), MNT_DETACH);
  EXPECT_EQ(w.files, std::vector<std::string>{dir / "real/file"});
}

namespace {
// The walk order written out plainly: entries as readdir gives them, a
// folder's files in place, depth first.
void plainWalk(const std::string& folder, std::vector<std::string>& out) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  std::vector<std::string> names;
  while (dirent* e = readdir(dir)) {
    std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  closedir(dir);
  for (const auto& n : names) {
    std::string full = folder + "/" + n;
    struct stat st;
    if (::lstat(full.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) continue;
    if (S_ISDIR(st.st_mode)) {
      plainWalk(full, out);
    } else if (st.st_size > 0) {
      out.push_back(full);
    }
  }
}
}  // namespace

// The folders are listed on many threads; the candidates still come in walk order.
TEST(Walk, OrderOfAManyFolderTree) {
  TempDir dir;
  unsigned seed = 7;
  for (int i = 0; i < 600; ++i) {
    seed = seed * 1103515245u + 12345u;
    std::string path;
    for (unsigned d = 0; d <= (seed >> 8) % 5; ++d) path += "d" + std::to_string((seed >> (12 + d)) % 4) + "/";
    dir.write(path + "f" + std::to_string(i), "x");
  }
  std::vector<std::string> expected;
  plainWalk(dir.path(), expected);
  EXPECT_EQ(test::walk(dir.path()).files, expected);
}

// A bundle too large to be put in walk order in one piece is still one
// bundle, none of its files a candidate, the files around it in order.
TEST(Walk, ALargeBundleIsOneBundle) {
  TempDir dir;
  for (int i = 0; i < 1500; ++i) {
    dir.write("a/" + std::to_string(i % 3) + "/f" + std::to_string(i), "x");
    if (i % 2 == 0) dir.write("a/Big.app/Contents/" + std::to_string(i % 5) + "/g" + std::to_string(i), "y");
  }
  std::vector<std::string> expected;
  plainWalk(dir.path(), expected);
  std::erase_if(expected, [](const std::string& p) { return p.find("/Big.app/") != std::string::npos; });
  auto w = test::walk(dir.path());
  EXPECT_EQ(w.bundles, std::vector<std::string>{dir / "a/Big.app"});
  EXPECT_EQ(w.files, expected);
}

// A walk that finds the disk slow goes on with more threads, spawned while
// it runs: the same candidates in the same order.
TEST(Walk, OrderOfAManyFolderTreeOnTheThreadsOfAColdWalk) {
  TempDir dir;
  for (int i = 0; i < 900; ++i) {
    const std::string path = "d" + std::to_string(i % 7) + "/e" + std::to_string(i % 11) + "/f" + std::to_string(i % 5);
    dir.write(path + "/g" + std::to_string(i), "x");
    if (i % 300 == 0) dir.write("d" + std::to_string(i % 7) + "/big" + std::to_string(i), std::string(3, 'y'));
  }
  for (int i = 0; i < 2500; ++i) dir.write("flat/h" + std::to_string(i), "z");  // cut into stat runs
  std::vector<std::string> expected;
  plainWalk(dir.path(), expected);
  dup::getFileList::everyTaskWaitsForTesting(true);
  auto w = test::walk(dir.path());
  dup::getFileList::everyTaskWaitsForTesting(false);
  EXPECT_TRUE(w.widened);
  EXPECT_EQ(w.files, expected);
}

// A folder of thousands of files is looked at on several threads: still its
// files in listing order, each with its own size, folders among them in place.
TEST(Walk, OrderAndSizesOfALargeFolder) {
  TempDir dir;
  for (int i = 0; i < 5000; ++i) {
    const std::string name = i % 1000 == 500 ? "sub" + std::to_string(i) + "/f" : "f" + std::to_string(i);
    dir.write("big/" + name, std::string(static_cast<size_t>(i % 7), 'x'));  // every seventh one empty
  }
  std::vector<std::string> expected;
  plainWalk(dir.path(), expected);
  dup::getFileList list;
  list.m_bSearchHiddenFile = true;
  std::vector<dup::FileItemPtr> items;
  std::vector<std::string> bundles;
  ASSERT_TRUE(list.getListAtPath(dir.path(), items, bundles, 0));
  std::vector<std::string> paths;
  for (const auto& item : items) {
    paths.push_back(item->filePathName);
    struct stat st;
    ASSERT_EQ(::lstat(item->filePathName.c_str(), &st), 0);
    EXPECT_EQ(item->fileSize, static_cast<uint64_t>(st.st_size)) << item->filePathName;
    EXPECT_EQ(item->identity.ino, static_cast<uint64_t>(st.st_ino)) << item->filePathName;
  }
  EXPECT_EQ(paths, expected);
}
