// SPDX-License-Identifier: GPL-3.0-or-later
// The tree remover on real trees: other file systems inside a folder, a
// folder swapped for a link while its mode is changed, and a tree deeper
// than any path or descriptor table.
#include "removal/TreeRemover.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "removal/FolderStack.h"
#include "support/TestSupport.h"

using twinsift::removal::Fd;
using twinsift::removal::RemovalOutcome;
using twinsift::removal::TreeRemover;
using twinsift::test::exists;
using twinsift::test::TempDir;
using Status = RemovalOutcome::Status;

namespace {

// The identity is taken just before the removal, so the item matches what was seen and the outcome
// depends on the other checks. The grant flag is off unless a test asks for it.
RemovalOutcome removeAsSeen(const std::string& path, bool grant = false) {
  TreeRemover::Options opt;
  opt.grantOwnerRights = grant;
  return TreeRemover::removeItem(path, TreeRemover::identityAt(path), opt);
}

// Reads the mode with lstat, so a link reports its own bits and not those of its target. A missing
// entry gives 0, which makes a comparison with 0600 fail just as a changed mode would.
mode_t modeOf(const std::string& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

TEST(TreeRemover, NeverLeavesTheItemsFileSystem) {
  if (!twinsift::test::isRoot()) GTEST_SKIP() << "mounts need root";
  struct Row {
    const char* name;
    bool bind;
  } rows[] = {{"tmpfs", false}, {"bind mount", true}};
  // The bind mount row matters because its source lies in the same temp folder as the item: both
  // have the same device number, so comparing st_dev alone could not tell the mount from an
  // ordinary subfolder.
  for (const auto& row : rows) {
    TempDir t;
    t.write("item/a/file", "x");
    t.write("item/b/c/file", "x");
    const std::string mnt = t.mkdir("item/b/mnt");
    const std::string source = t.mkdir("source");
    t.write("source/kept", "x");
    ASSERT_EQ(row.bind ? ::mount(source.c_str(), mnt.c_str(), nullptr, MS_BIND, nullptr)
                       : ::mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=1m"),
              0)
        << row.name;
    // Written only after the mount; a file made earlier would be hidden under the tmpfs. The bind
    // mount already shows the file of its source.
    if (!row.bind) t.write("item/b/mnt/kept", "x");

    RemovalOutcome r = removeAsSeen(t / "item");
    EXPECT_EQ(r.status, Status::PartlyRemoved) << row.name << ": " << r.describe();
    // The path is relative to the removed item. Only the mount is listed, although its parent b
    // stays as well.
    EXPECT_EQ(r.stayed, std::vector<std::string>{"b/mnt (another file system)"}) << row.name;
    EXPECT_TRUE(exists(mnt + "/kept")) << row.name;
    EXPECT_FALSE(exists(t / "item/a")) << row.name;
    EXPECT_FALSE(exists(t / "item/b/c")) << row.name;
    EXPECT_TRUE(exists(t / "item/b")) << row.name;  // holds the mount point
    // Must come before the TempDir goes: its cleanup walks into subfolders without looking for
    // mounts and would empty the bind source too. MNT_DETACH works even while something still uses
    // the mount.
    ASSERT_EQ(::umount2(mnt.c_str(), MNT_DETACH), 0);
    if (row.bind) EXPECT_TRUE(exists(source + "/kept"));

    // The mount point itself is not removed either.
    ASSERT_EQ(::mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=1m"), 0);
    r = removeAsSeen(mnt);
    EXPECT_EQ(r.status, Status::NotRemoved) << r.describe();
    EXPECT_EQ(r.error, EBUSY);
    ASSERT_EQ(::umount2(mnt.c_str(), MNT_DETACH), 0);
  }
}

// A folder without owner rights is given them to be emptied; meanwhile
// someone who may rename entries beside it keeps swapping it for a link to a
// private file. The mode change must never reach that file.
TEST(TreeRemover, ModesChangeOnlyThroughTheCheckedFolder) {
  TempDir t;
  const std::string secret = t.write("secret", "private");
  ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
  // Whether a swap falls between the remover's check and its mode change is a matter of timing, so
  // the race is run many times.
  for (int round = 0; round < 300; ++round) {
    const std::string tree = t.mkdir("tree");
    t.write("tree/sub/file", "x");
    // Without the owner's write right an ordinary user cannot unlink sub/file, which is what makes
    // the remover change the mode.
    ASSERT_EQ(::chmod((tree + "/sub").c_str(), 0500), 0);
    ASSERT_EQ(::symlink(secret.c_str(), (tree + "/swap").c_str()), 0);
    std::atomic<bool> done{false};
    std::thread swapper([&] {
      Fd dir(::open(tree.c_str(), O_PATH | O_DIRECTORY));
      while (!done.load(std::memory_order_relaxed))
        if (::renameat2(dir.get(), "sub", dir.get(), "swap", RENAME_EXCHANGE) != 0) break;  // one of them is gone
    });
    // The outcome is not asserted, since it depends on which of the two entries the remover met
    // under each name.
    RemovalOutcome r = removeAsSeen(tree, true);
    done = true;
    swapper.join();
    ASSERT_EQ(modeOf(secret), 0600u) << "round " << round;
    ASSERT_TRUE(exists(secret));
    // What the race left behind has to go before the next round, whose symlink call would fail on
    // an existing "swap". The swapper has been joined by then, so nothing moves during the
    // cleanup.
    if (exists(tree)) twinsift::test::removeTree(tree);
    (void)r;
  }
}

TEST(TreeRemover, RemovesATreeDeeperThanAnyPath) {
  TempDir t;
  // Each level adds "/d", so the deepest path has about 40000 bytes, against a PATH_MAX of 4096 on
  // Linux. That is why the tree is built with calls relative to a descriptor.
  constexpr int kDepth = 20000;
  {
    Fd cur(::open(t.path().c_str(), O_PATH | O_DIRECTORY));
    ASSERT_EQ(::mkdirat(cur.get(), "deep", 0755), 0);
    cur = Fd(::openat(cur.get(), "deep", O_PATH | O_DIRECTORY));
    for (int i = 0; i < kDepth; ++i) {
      ASSERT_EQ(::mkdirat(cur.get(), "d", 0755), 0) << i;
      if (i % 1000 == 0) ::close(::openat(cur.get(), "f", O_CREAT | O_WRONLY, 0644));
      cur = Fd(::openat(cur.get(), "d", O_PATH | O_DIRECTORY));
      ASSERT_TRUE(cur.ok()) << i;
    }
  }
  RemovalOutcome r = removeAsSeen(t / "deep");
  EXPECT_TRUE(r.removed()) << r.describe();
  EXPECT_FALSE(exists(t / "deep"));
}

TEST(TreeRemover, StopsAtALinkOnThePathOrAnEntryThatIsNotWhatWasSeen) {
  TempDir t;
  const std::string real = t.write("real/file", "x");
  ASSERT_EQ(::symlink((t / "real").c_str(), (t / "link").c_str()), 0);
  const auto seen = TreeRemover::identityAt(real);
  // The identity was taken through the real path and still fits the file, so the link in the path
  // is the only ground for skipping.
  RemovalOutcome r = TreeRemover::removeItem(t / "link/file", seen, {});
  EXPECT_EQ(r.status, Status::Skipped);
  EXPECT_EQ(r.reason, "a folder of its path is a link: link");
  EXPECT_FALSE(TreeRemover::identityAt(t / "link/file").known);

  t.write("real/file", "y");  // same size, rewritten
  // The rewrite truncated the existing file, so its inode and its size of 1 byte are unchanged;
  // the old identity has to differ in something else.
  r = TreeRemover::removeItem(real, seen, {});
  EXPECT_EQ(r.status, Status::Skipped) << r.describe();
  EXPECT_TRUE(exists(real));
  EXPECT_TRUE(TreeRemover::removeItem(real, TreeRemover::identityAt(real), {}).removed());
}

}  // namespace
