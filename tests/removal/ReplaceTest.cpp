// SPDX-License-Identifier: GPL-3.0-or-later
// Copies replaced with hard links (a loop-mounted ext4) and clones (loop-
// mounted btrfs and XFS) on the result of a real search: every path still
// reads the same bytes, the space comes back once, copies on another file
// system and copies that changed since the search stay as they are.
#include "removal/CopyReplacer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <random>

#include "menubar/LoopMounts.h"
#include "removal/DuplicateRemover.h"
#include "removal/SearchGroups.h"
#include "support/TestSupport.h"

using twinsift::removal::CopyReplacer;
using twinsift::removal::DuplicateRemover;
using twinsift::removal::ItemIdentity;
using twinsift::removal::RemovalMode;
using twinsift::removal::RemovalOutcome;
using twinsift::test::Mount;
using twinsift::test::readFile;
using twinsift::test::rewrite;
using twinsift::test::run;
using twinsift::test::search;
using twinsift::test::TempDir;
using Status = RemovalOutcome::Status;

namespace {

constexpr size_t kMiB = 1 << 20;

// The same seed gives the same bytes in every run, so a failure can be repeated. Each generator
// value is cut to its low byte.
std::string randomBytes(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

// Builds the record of a copy from what is on disk at the moment of the call. Called before a
// rewrite it holds a stale identity, called again afterwards it matches the changed file; the
// tests below use both.
DuplicateRemover::Copy copyOf(const std::string& path) {
  struct stat st;
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return {path, "", ItemIdentity::of(st), static_cast<uint64_t>(st.st_size), {}};
}

// A failed lstat is recorded but does not stop the test: the caller then gets an all-zero struct.
struct stat statOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st;
}

// Free bytes of the volume at `path`, after its pending changes are written.
uint64_t freeBytes(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY);
  ::syncfs(fd);
  ::close(fd);
  struct statvfs vfs;
  EXPECT_EQ(::statvfs(path.c_str(), &vfs), 0);
  // f_bfree also counts the blocks reserved for root, and it is in units of f_frsize, not f_bsize.
  return static_cast<uint64_t>(vfs.f_bfree) * vfs.f_frsize;
}

// Whether every extent of the file is marked shared (FIEMAP), and it has some.
bool allShared(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  // One buffer holds the fiemap header with room for 256 extents right behind it, as the ioctl
  // expects. Extents past the 256th would not be looked at.
  std::vector<char> buf(sizeof(fiemap) + 256 * sizeof(fiemap_extent));
  auto* map = reinterpret_cast<fiemap*>(buf.data());
  map->fm_length = FIEMAP_MAX_OFFSET;
  // Has the kernel write pending data first, so that freshly written blocks have real extents to
  // report.
  map->fm_flags = FIEMAP_FLAG_SYNC;
  map->fm_extent_count = 256;
  // A file without extents counts as a failure; otherwise the loop below would pass an empty file
  // without checking anything.
  const bool ok = ::ioctl(fd, FS_IOC_FIEMAP, map) == 0 && map->fm_mapped_extents > 0;
  ::close(fd);
  if (!ok) return false;
  for (unsigned i = 0; i < map->fm_mapped_extents; ++i)
    if (!(map->fm_extents[i].fe_flags & FIEMAP_EXTENT_SHARED)) return false;
  return true;
}

// Uses the replacer's own count in place of the extent flags: the file passes only if its unshared
// bytes add up to its full size.
bool noneShared(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  const uint64_t unshared = CopyReplacer::unsharedBytes(fd);
  struct stat st;
  ::fstat(fd, &st);
  ::close(fd);
  return unshared == static_cast<uint64_t>(st.st_size);
}

// The tests hold the returned Mount in a local variable, so it is destroyed before these two
// folders, which belong to the fixture.
class Replace : public ::testing::Test {
 protected:
  // An image of `size` made by `mkfs` (argument list, the image added),
  // loop-mounted at a folder of its own.
  std::unique_ptr<Mount> mountImage(const std::string& name, const std::vector<std::string>& mkfs,
                                    const std::string& size) {
    // Null stands for any reason the volume cannot be had: no root, no mkfs tool, no loop mount.
    // The tests skip on it instead of failing.
    if (!twinsift::test::isRoot()) return nullptr;
    const std::string image = images / (name + ".img");
    std::vector<std::string> argv = mkfs;
    argv.push_back(image);
    // truncate makes a sparse image, so its nominal size is not written out. The image comes last
    // because the mkfs tools take the device after their options.
    if (run({"truncate", "-s", size, image}).exitCode != 0 || run(argv).exitCode != 0) return nullptr;
    auto m = std::make_unique<Mount>(std::vector<std::string>{"-o", "loop", image}, mounts / name);
    return m->ok() ? std::move(m) : nullptr;
  }
  TempDir images;
  TempDir mounts;
};

TEST_F(Replace, HardLinksKeepEveryPathAndFreeTheGroupOnce) {
  auto ext4 = mountImage("ext4", {"mkfs.ext4", "-q", "-F"}, "64M");
  if (!ext4) GTEST_SKIP() << "cannot loop-mount an ext4 image here (root)";
  const std::string vol = ext4->path();
  const std::string bytes = randomBytes(kMiB, 1);
  for (const char* p : {"/a/x.bin", "/b/x.bin", "/c/x.bin"}) {
    twinsift::test::makeDirs(vol + std::string(p).substr(0, 2));
    // The path is passed as $0 and the content on standard input, so neither needs shell quoting.
    ASSERT_EQ(run({"sh", "-c", "cat > \"$0\"", vol + p}, {}, bytes).exitCode, 0);
  }
  const auto groups = search(vol);
  ASSERT_EQ(groups.size(), 1u);
  ASSERT_EQ(groups[0].size(), 3u);

  // Taken after the search and right before the removal, so that only the replacement lies between
  // the two measurements.
  const uint64_t before = freeBytes(vol);
  uint64_t freed = 0;
  for (const auto& r : DuplicateRemover::removeCopies(groups, {}, RemovalMode::HardLink)) {
    EXPECT_EQ(r.outcome.status, Status::Removed) << r.path << ": " << r.outcome.describe();
    freed += r.outcome.freed;
  }
  // Three files of 1 MiB become one: two copies give back 2,097,152 bytes, and the file that is
  // kept counts for nothing.
  EXPECT_EQ(freed, 2 * kMiB);
  const uint64_t after = freeBytes(vol);
  EXPECT_GE(after - before, 2 * kMiB);
  // The 64 KiB leave room for changes in metadata. The subtraction is unsigned, so a loss of space
  // would wrap to a huge number and fail here, though it passes the line above.
  EXPECT_LT(after - before, 2 * kMiB + 64 * 1024);  // the copies' blocks, once each
  const ino_t ino = statOf(vol + "/a/x.bin").st_ino;
  for (const char* p : {"/a/x.bin", "/b/x.bin", "/c/x.bin"}) {
    EXPECT_EQ(readFile(vol + p), bytes) << p;
    EXPECT_EQ(statOf(vol + p).st_nlink, 3u) << p;
    EXPECT_EQ(statOf(vol + p).st_ino, ino) << p;
  }
  EXPECT_TRUE(search(vol).empty());  // one file with three names is no duplicate
  // No temporary name may stay behind. The pattern reaches find without a shell, so find itself
  // expands it.
  EXPECT_EQ(run({"find", vol, "-name", ".twinsift-*"}).out, "");

  // A copy whose data another name still holds frees nothing.
  ASSERT_EQ(run({"sh", "-c", "cat > \"$0\" && ln \"$0\" \"$1\"", vol + "/d.bin", vol + "/d-too.bin"}, {}, bytes)
                .exitCode,
            0);
  // d.bin and d-too.bin are one inode with two names. Replacing d.bin only drops one of them, and
  // the blocks stay in use through the other.
  const uint64_t before2 = freeBytes(vol);
  const RemovalOutcome r =
      DuplicateRemover::removeCopy(copyOf(vol + "/d.bin"), &groups[0].back(), {}, RemovalMode::HardLink);
  EXPECT_EQ(r.status, Status::Removed) << r.describe();
  EXPECT_EQ(r.freed, 0u);
  const uint64_t after2 = freeBytes(vol);
  // Free space may move slightly either way, so the smaller value is taken from the larger to keep
  // the unsigned difference from wrapping.
  EXPECT_LT(after2 > before2 ? after2 - before2 : before2 - after2, 64u * 1024);
  EXPECT_EQ(statOf(vol + "/d.bin").st_ino, ino);
  EXPECT_EQ(readFile(vol + "/d-too.bin"), bytes);
}

// Each row: how the copy is set up against a kept file on the volume.
TEST_F(Replace, CopiesThatMustStayAreLeftAsTheyAre) {
  auto ext4 = mountImage("ext4", {"mkfs.ext4", "-q", "-F"}, "32M");
  if (!ext4) GTEST_SKIP() << "cannot loop-mount an ext4 image here (root)";
  const std::string vol = ext4->path();
  const std::string other = mounts / "tmpfs";
  twinsift::test::makeDirs(other);
  ASSERT_EQ(::mount("tmpfs", other.c_str(), "tmpfs", 0, "size=4m"), 0);
  // Detaches the tmpfs however the test body ends, a failed ASSERT included, and before the
  // fixture removes the folder it is mounted in. MNT_DETACH works even if something still has it
  // open.
  struct Unmount {
    std::string p;
    ~Unmount() { ::umount2(p.c_str(), MNT_DETACH); }
  } unmount{other};

  const std::string bytes = randomBytes(64 * 1024, 2);
  // Returns the path so that a file can be written and recorded in one expression.
  auto put = [&](const std::string& path) {
    EXPECT_EQ(run({"sh", "-c", "cat > \"$0\"", path}, {}, bytes).exitCode, 0);
    return path;
  };
  const DuplicateRemover::Copy kept = copyOf(put(vol + "/kept.bin"));
  // An empty `after` means that the copy is untouched and only its place or the mode stands in the
  // way. `reason` is a part of the expected text, so each row must be refused for its own cause.
  struct Row {
    const char* what;
    RemovalMode mode;
    std::string path;
    std::function<void(DuplicateRemover::Copy&)> after;  // after the search saw it
    const char* reason;
  } rows[] = {
      {"another file system", RemovalMode::HardLink, other + "/x.bin", {}, "not linked"},
      {"another file system", RemovalMode::Clone, other + "/y.bin", {}, "not cloned"},
      {"rewritten since", RemovalMode::HardLink, vol + "/changed.bin",
       [&](DuplicateRemover::Copy& c) { rewrite(c.path, "other bytes"); }, "changed since the search"},
      {"rewritten, its times put back", RemovalMode::HardLink, vol + "/sneaky.bin",
       [&](DuplicateRemover::Copy& c) {
         rewrite(c.path, "other bytes");
         // The size is unchanged and the identity is now current, so only comparing the contents
         // can reveal the difference.
         c.identity = copyOf(c.path).identity;  // as if the search had come after
       },
       "contents are no longer those"},
      {"a file system without clones", RemovalMode::Clone, vol + "/z.bin", {}, "makes no clones"},
  };
  for (Row& row : rows) {
    SCOPED_TRACE(row.what);
    DuplicateRemover::Copy copy = copyOf(put(row.path));
    if (row.after) row.after(copy);
    // Read after the row's change, so the checks below compare with the changed file and not with
    // what was first written.
    const std::string contents = readFile(row.path);
    const ino_t ino = statOf(row.path).st_ino;
    const RemovalOutcome r = DuplicateRemover::removeCopy(copy, &kept, {}, row.mode);
    EXPECT_NE(r.status, Status::Removed);
    EXPECT_NE(r.reason.find(row.reason), std::string::npos) << r.describe();
    EXPECT_EQ(r.freed, 0u);
    EXPECT_EQ(readFile(row.path), contents);
    EXPECT_EQ(statOf(row.path).st_ino, ino);
    // The kept file must not have gained a name from an attempt that was given up.
    EXPECT_EQ(statOf(vol + "/kept.bin").st_nlink, 1u);
  }
  EXPECT_FALSE(CopyReplacer::clonesSupportedAt(vol));
  EXPECT_FALSE(CopyReplacer::clonesSupportedAt(other));
}

struct CloneVolume {
  const char* name;
  std::vector<std::string> mkfs;
  const char* size;
};

// GoogleTest finds this by argument lookup and prints the name for the parameter, not its raw
// bytes.
void PrintTo(const CloneVolume& v, std::ostream* os) { *os << v.name; }

class Clones : public Replace, public ::testing::WithParamInterface<CloneVolume> {};

TEST_P(Clones, CopiesShareTheKeptBlocksAndAChangedCopyIsLeftAlone) {
  auto m = mountImage(GetParam().name, GetParam().mkfs, GetParam().size);
  if (!m) GTEST_SKIP() << "cannot loop-mount a " << GetParam().name << " image here (root, mkfs)";
  const std::string vol = m->path();
  ASSERT_TRUE(CopyReplacer::clonesSupportedAt(vol));
  const std::string bytes = randomBytes(4 * kMiB, 3);
  for (const char* p : {"/k/x.bin", "/c1/x.bin", "/c2/x.bin"}) {
    twinsift::test::makeDirs(vol + std::string(p).substr(0, 3));
    ASSERT_EQ(run({"sh", "-c", "cat > \"$0\"", vol + p}, {}, bytes).exitCode, 0);
    // Shows that the files start with blocks of their own, so the sharing found later comes from
    // the replacement.
    ASSERT_TRUE(noneShared(vol + p));
  }
  // Gives one file a mode unlike the others, so that a copy taking over the kept file's mode would
  // be noticed.
  ASSERT_EQ(::chmod((vol + "/c1/x.bin").c_str(), 0640), 0);
  const auto groups = search(vol);
  ASSERT_EQ(groups.size(), 1u);
  ASSERT_EQ(groups[0].size(), 3u);
  // Same order as the group, so seen[i] belongs to groups[0][i] after the replacement.
  std::vector<struct stat> seen;
  for (const auto& c : groups[0]) seen.push_back(statOf(c.path));
  EXPECT_TRUE(DuplicateRemover::clonesSupported(groups[0]));

  uint64_t freed = 0;
  for (const auto& r : DuplicateRemover::removeCopies(groups, {}, RemovalMode::Clone)) {
    EXPECT_EQ(r.outcome.status, Status::Removed) << r.path << ": " << r.outcome.describe();
    freed += r.outcome.freed;
  }
  // Two copies of 4 MiB each: 8,388,608 bytes.
  EXPECT_EQ(freed, 8 * kMiB);
  // The kept file is checked too: once a copy refers to its blocks, its own extents are marked
  // shared as well.
  for (size_t i = 0; i < groups[0].size(); ++i) {
    const std::string& p = groups[0][i].path;
    EXPECT_EQ(readFile(p), bytes) << p;
    EXPECT_TRUE(allShared(p)) << p;
    const struct stat now = statOf(p);  // still a file of its own, as it was
    // Unlike a hard link, a clone leaves the copy its own inode; only the blocks beneath it
    // change.
    EXPECT_EQ(now.st_ino, seen[i].st_ino);
    EXPECT_EQ(now.st_nlink, 1u);
    EXPECT_EQ(now.st_mode, seen[i].st_mode);
    EXPECT_EQ(now.st_mtim.tv_sec, seen[i].st_mtim.tv_sec);
    EXPECT_EQ(now.st_mtim.tv_nsec, seen[i].st_mtim.tv_nsec);
  }

  // Changed after the search: left alone, sharing nothing.
  twinsift::test::makeDirs(vol + "/late");
  ASSERT_EQ(run({"sh", "-c", "cat > \"$0\"", vol + "/late/x.bin"}, {}, bytes).exitCode, 0);
  DuplicateRemover::Copy late = copyOf(vol + "/late/x.bin");
  // The record in `late` is now out of date, because rewrite also moves the modification time on
  // by a second.
  rewrite(late.path, "changed");
  const std::string changed = readFile(late.path);
  RemovalOutcome r = DuplicateRemover::removeCopy(late, &groups[0].back(), {}, RemovalMode::Clone);
  EXPECT_EQ(r.status, Status::Skipped) << r.describe();
  EXPECT_EQ(readFile(late.path), changed);
  EXPECT_TRUE(noneShared(late.path));
  // Even when the check of what the search saw cannot tell: the kernel compares.
  late = copyOf(late.path);
  // Calls the replacer directly with a fresh identity, so no earlier check in DuplicateRemover can
  // refuse the copy first.
  r = CopyReplacer::replaceWithClone(late.path, late.identity, groups[0].back().path, groups[0].back().identity);
  EXPECT_EQ(r.status, Status::Skipped) << r.describe();
  EXPECT_EQ(readFile(late.path), changed);
  EXPECT_TRUE(noneShared(late.path));
}

// The last argument names each case after its file system, so a failure reads btrfs or xfs instead
// of an index.
INSTANTIATE_TEST_SUITE_P(Volumes, Clones,
                         ::testing::Values(CloneVolume{"btrfs", {"mkfs.btrfs", "-q", "-f"}, "160M"},
                                           CloneVolume{"xfs", {"mkfs.xfs", "-q", "-f"}, "320M"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
