// SPDX-License-Identifier: GPL-3.0-or-later
#include "removal/FolderUtilities.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "support/TestSupport.h"

using twinsift::util::FSRef;
using twinsift::removal::FolderUtilities;
using twinsift::test::TempDir;

namespace {

// A fresh home with the XDG variables unset, restored afterwards.
class FolderKinds : public ::testing::Test {
 protected:
  // The old value is copied into a string before unsetenv(), since the pointer from getenv() need
  // not stay valid after it. HOME is cleared with the others and then set to the temporary home.
  void SetUp() override {
    for (const char* v : kVars) {
      const char* old = std::getenv(v);
      m_saved.emplace_back(v, old ? std::optional<std::string>(old) : std::nullopt);
      ::unsetenv(v);
    }
    ::setenv("HOME", m_home.path().c_str(), 1);
  }
  void TearDown() override {
    for (auto& [name, value] : m_saved) {
      if (value) ::setenv(name.c_str(), value->c_str(), 1);
      else ::unsetenv(name.c_str());
    }
    // The source is set through a static call and would outlast the test. The trash test's lambda
    // refers to a local TempDir, so it must not be called once that test has ended.
    FolderUtilities::setLocalVolumeSource({});
  }
  // These are the variables that are saved, cleared and restored. A test that sets another one has
  // to be matched by an entry here, or its value leaks into later tests.
  static constexpr const char* kVars[] = {"HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                                          "XDG_STATE_HOME"};
  TempDir m_home;
  // An empty optional means the variable was not set, which TearDown() must tell apart from one
  // set to an empty string.
  std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

TEST_F(FolderKinds, EachKindMapsToItsLinuxPlace) {
  const std::string h = m_home.path();
  struct Row {
    int kind;
    // Compared as a whole vector, so the order of the folders counts; kinds without a place give
    // an empty one.
    std::vector<std::string> expected;
  } rows[] = {
      {0, {"/var/cache"}},
      {1, {h + "/.cache"}},
      {2, {"/var/log"}},
      {3, {h + "/.local/state/log", h + "/.local/share/xorg"}},
      {5, {h + "/Downloads"}},
      {6, {}},
      {100, {}},
      {-1, {}},
  };
  for (const auto& r : rows) EXPECT_EQ(FolderUtilities::getFolderPath(r.kind), r.expected) << "kind " << r.kind;

  ::setenv("XDG_CACHE_HOME", "/srv/cache", 1);
  ::setenv("XDG_STATE_HOME", "relative/is/ignored", 1);
  // The variables changed after the calls above, so this also demands that the environment is read
  // at each call and not remembered.
  EXPECT_EQ(FolderUtilities::getFolderPath(1), std::vector<std::string>{"/srv/cache"});
  EXPECT_EQ(FolderUtilities::getFolderPath(3), (std::vector<std::string>{h + "/.local/state/log", h + "/.local/share/xorg"}));
}

TEST_F(FolderKinds, DownloadFolderComesFromUserDirs) {
  const std::string h = m_home.path();
  // After C++ unescaping the file holds T\"él\\x behind $HOME/, and the expected name is T"él\x:
  // the variable is expanded and each escape loses one backslash.
  m_home.write(".config/user-dirs.dirs",
               "# written by xdg-user-dirs-update\nXDG_DOWNLOAD_DIR=\"$HOME/T\\\"\xc3\xa9l\\\\x\"\n");
  // Bytes as they stand, with the two escapes of that file (\" and a doubled backslash).
  EXPECT_EQ(FolderUtilities::getFolderPath(5), std::vector<std::string>{h + "/T\"\xc3\xa9l\\x"});

  m_home.write(".config/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"/data/Incoming\"\n");
  EXPECT_EQ(FolderUtilities::getFolderPath(5), std::vector<std::string>{"/data/Incoming"});

  // Set to the home folder itself: the folder is disabled, and fast clean must
  // not be handed the whole home.
  m_home.write(".config/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/\"\n");
  // The trailing slash must not hide that this is the home. The result is empty, with no fallback
  // to the Downloads folder that is used when the file is absent.
  EXPECT_TRUE(FolderUtilities::getFolderPath(5).empty());
}

TEST_F(FolderKinds, TrashOfTheHomeThenOfEveryOtherLocalVolume) {
  const std::string uid = std::to_string(::getuid());
  const std::string h = m_home.path();
  // "/" holds the temporary home here, so only the home trash speaks for it.
  FolderUtilities::setLocalVolumeSource([] { return std::vector<std::string>{"/"}; });
  struct stat root, home;
  ASSERT_EQ(::stat("/", &root), 0);
  ASSERT_EQ(::stat(h.c_str(), &home), 0);
  // If the temporary home is on another device than "/", the root may add trash folders of its
  // own, so the exact list is checked just when both share one.
  if (root.st_dev == home.st_dev) {
    EXPECT_EQ(FolderUtilities::getFolderPath(4), std::vector<std::string>{h + "/.local/share/Trash"});
  }

  ::setenv("XDG_DATA_HOME", (h + "/data").c_str(), 1);
  EXPECT_EQ(FolderUtilities::getFolderPath(4).front(), h + "/data/Trash");

  if (!twinsift::test::isRoot()) GTEST_SKIP() << "a second volume needs a tmpfs mount (root)";
  TempDir mnt;
  ASSERT_EQ(::mount("tmpfs", mnt.path().c_str(), "tmpfs", 0, "size=1m"), 0);
  ASSERT_EQ(::mkdir((mnt / ".Trash").c_str(), 01777), 0);
  // mkdir() applies the umask, which would turn 01777 into 01755 with a umask of 022; chmod() sets
  // the full mode.
  ASSERT_EQ(::chmod((mnt / ".Trash").c_str(), 01777), 0);
  FolderUtilities::setLocalVolumeSource([&] { return std::vector<std::string>{"/", mnt.path()}; });
  // Both lists are taken while the volume is mounted and compared after it is detached, so a
  // mismatch can't leave the mount behind.
  std::vector<std::string> got = FolderUtilities::getFolderPath(4);
  ::chmod((mnt / ".Trash").c_str(), 0755);  // no longer sticky: not a shared trash
  std::vector<std::string> unsticky = FolderUtilities::getFolderPath(4);
  ::umount2(mnt.path().c_str(), MNT_DETACH);
  // The home trash comes first, then the volume's own .Trash-UID, then .Trash/UID, which needs the
  // sticky bit. Neither volume folder was created here, so paths are returned without having to
  // exist.
  EXPECT_EQ(got, (std::vector<std::string>{h + "/data/Trash", mnt / (".Trash-" + uid), mnt / (".Trash/" + uid)}));
  EXPECT_EQ(unsticky, (std::vector<std::string>{h + "/data/Trash", mnt / (".Trash-" + uid)}));
}

TEST(FolderSize, SumsLogicalSizesWithoutFollowingLinks) {
  TempDir t;
  t.write("one/file", std::string(10, 'x'));
  t.write("two/a", std::string(10, 'x'));
  t.write("two/sub/b", std::string(20, 'x'));
  t.mkdir("empty");
  for (int i = 0; i < 100; ++i) t.write("many/f" + std::to_string(i), "z");  // more than one batch of 40
  t.write("links/big", std::string(1000, 'x'));
  ASSERT_EQ(::symlink("big", (t / "links/soft").c_str()), 0);                 // counts its 3 bytes
  ASSERT_EQ(::link((t / "links/big").c_str(), (t / "links/hard").c_str()), 0);  // counted again
  ASSERT_EQ(::symlink((t / "two").c_str(), (t / "dirlink").c_str()), 0);
  // The name is not valid UTF-8; its 7 bytes must be counted all the same.
  t.write("odd/\xff\xfe name", std::string(7, 'x'));

  struct Row {
    std::string path;
    std::uint64_t size;
  } rows[] = {
      {t / "one/file", 10}, {t / "empty", 0},       {t / "two", 30},          {t / "missing", 0}, {"", 0},
      {t / "many", 100},    {t / "links", 2003},    {t / "dirlink", (t / "two").size()}, {t / "odd", 7},
  };
  // "links" is 1000 for the file, 1000 for its hard link and 3 for the text "big" of the soft
  // link: 2003. "dirlink" gives the length of its target path, not the 30 bytes behind it. A
  // missing or empty path gives 0.
  for (const auto& r : rows) EXPECT_EQ(FolderUtilities::sizeOfItemAtPath(r.path), r.size) << r.path;
}

TEST(FolderPaths, ReferencesAndFoldersToShow) {
  EXPECT_EQ(FolderUtilities::pathForRef(nullptr), std::nullopt);
  // tooLong has 1 + 4095 = 4096 characters. Linux's PATH_MAX of 4096 includes the closing null, so
  // it is one too long.
  FSRef empty, odd{"/a/\xff"}, tooLong{"/" + std::string(4095, 'a')};
  EXPECT_EQ(FolderUtilities::pathForRef(&empty), std::nullopt);
  EXPECT_EQ(FolderUtilities::pathForRef(&odd), std::optional<std::string>("/a/\xff"));
  EXPECT_EQ(FolderUtilities::pathForRef(&tooLong), std::nullopt);

  TempDir t;
  t.write("a/b.txt", "x");
  t.mkdir("a/b");
  struct Row {
    std::string in, out;
  } rows[] = {
      {t / "a/b.txt", t / "a"}, {t / "a/b", t / "a/b"}, {t / "a/b/", t / "a/b/"}, {t / "x/y", t / "x"},
      {"/proc", "/"},  // the root of a mounted file system is shown from its parent
      {"/", "/"},
  };
  // A file gives its parent, a folder itself with any trailing slash kept. The missing x/y gives
  // x, although that does not exist either.
  for (const auto& r : rows) EXPECT_EQ(FolderUtilities::getFolderFromFile(r.in), r.out) << r.in;
}

}  // namespace
