// SPDX-License-Identifier: GPL-3.0-or-later
#include "removal/CopyReplacer.h"

#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <random>
#include <vector>

#include "removal/FolderStack.h"

namespace twinsift::removal {
namespace {

// One of the two files, opened and checked.
struct Side {
  // Later steps address the entry by name relative to this open folder, so a folder renamed or
  // swapped along the path cannot redirect them.
  Fd parent;
  std::string name;
  // The entry as it was before the file was opened; open() requires the same device and inode of
  // the opened file.
  EntryStat st;
  Fd file;
};

// What is at `name` of `parent` compared with `seen`: nullptr when it is
// still that file. `ignoreCtime`: its status time may have moved on.
const char* differs(const ItemIdentity& seen, const EntryStat& now, bool ignoreCtime) {
  ItemIdentity expected = seen;
  // Takes over the current status time, so that this field can no longer cause a difference.
  if (ignoreCtime) expected.ctimeNs = ItemIdentity::of(now.st).ctimeNs;
  return expected.differenceTo(ItemIdentity::of(now.st));
}

const char* differsNow(const Side& side, const ItemIdentity& seen, bool ignoreCtime) {
  EntryStat now;
  if (statEntry(side.parent.get(), side.name.c_str(), now) != 0) return "it is gone";
  return differs(seen, now, ignoreCtime);
}

// Opens the regular file `path` seen as `seen` for `flags` (O_RDWR falls
// back to O_RDONLY where writing is refused). A refusal when it is not that
// file any more, `role` naming it in the reason.
std::optional<RemovalOutcome> open(const std::string& path, const ItemIdentity& seen, bool ignoreCtime, int flags,
                                   const char* role, Side& side) {
  const auto [dir, name] = splitPath(path);
  side.name = name;
  // A malformed path is a failure, whereas a path that no longer matches the search is merely
  // skipped.
  if (path.empty() || path[0] != '/' || name.empty() || name == "." || name == "..")
    return RemovalOutcome::failed(EINVAL, "not an absolute path");
  std::string failedAt;
  if (int err = openFolderPath(dir, side.parent, &failedAt); err != 0) {
    if (err == ELOOP) return RemovalOutcome::skipped(std::string(role) + ": a folder of its path is a link: " + failedAt);
    return RemovalOutcome::skipped(std::string(role) + ": " + std::strerror(err));
  }
  if (int err = statEntry(side.parent.get(), name.c_str(), side.st); err != 0)
    return RemovalOutcome::skipped(std::string(role) + ": it is gone");
  if (const char* why = differs(seen, side.st, ignoreCtime)) return RemovalOutcome::skipped(std::string(role) + ": " + why);
  // Tested before opening, because opening a FIFO could block and opening a device could have
  // effects of its own.
  if (!S_ISREG(side.st.st.st_mode)) return RemovalOutcome::skipped("only files are replaced, not folders or links");
  side.file = Fd(::openat(side.parent.get(), name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
  // A read-only descriptor may still do for sharing blocks; the kernel decides that when
  // FIDEDUPERANGE is called.
  if (!side.file.ok() && (flags & O_ACCMODE) == O_RDWR)
    side.file = Fd(::openat(side.parent.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
  if (!side.file.ok()) return RemovalOutcome::failed(errno, std::string(role) + ": " + std::strerror(errno));
  struct stat st;
  // The entry can be swapped between statEntry() and openat(). Equal device and inode show that
  // the descriptor belongs to the entry that was checked.
  if (::fstat(side.file.get(), &st) != 0 || st.st_dev != side.st.st.st_dev || st.st_ino != side.st.st.st_ino)
    return RemovalOutcome::skipped(std::string(role) + ": another item is in its place");
  return std::nullopt;
}

// The checks both replacements share; a refusal, or nullopt to go on.
std::optional<RemovalOutcome> openBoth(const std::string& copy, const ItemIdentity& copyId, const std::string& kept,
                                       const ItemIdentity& keptId, int copyFlags, const char* verb, Side& c, Side& k) {
  if (auto refusal = open(copy, copyId, false, copyFlags, "changed since the search", c)) return refusal;
  // The kept file's status time is ignored because linking it over an earlier copy of the same
  // group moves that time.
  if (auto refusal = open(kept, keptId, true, O_RDONLY, "the copy to keep changed since the search", k)) return refusal;
  // Nothing can be gained here, and renameat() does nothing between two names of one file, which
  // would leave the temporary name behind.
  if (c.st.st.st_dev == k.st.st.st_dev && c.st.st.st_ino == k.st.st.st_ino)
    return RemovalOutcome::skipped("already the same file as the copy to keep: " + kept);
  if (otherMount(c.st, k.st))
    return RemovalOutcome::skipped(std::string("on another file system than the copy to keep (") + kept + "): not " +
                                   verb);
  return std::nullopt;
}

// Whether the two open files hold the same bytes.
bool sameBytes(int a, int b, uint64_t size) {
  constexpr size_t kChunk = 1 << 20;
  std::vector<char> x(kChunk), y(kChunk);
  uint64_t off = 0;
  while (off < size) {
    // A file of 2.5 MiB is compared in steps of 1, 1 and 0.5 MiB.
    const size_t want = static_cast<size_t>(std::min<uint64_t>(kChunk, size - off));
    const ssize_t n = ::pread(a, x.data(), want, static_cast<off_t>(off));
    // A read error and an early end both count as different, so a copy is not replaced on an
    // incomplete comparison.
    if (n <= 0) return false;
    size_t got = 0;
    // pread() may return less than asked, so the second file is read until it has as many bytes as
    // the first gave.
    while (got < static_cast<size_t>(n)) {
      const ssize_t m = ::pread(b, y.data() + got, static_cast<size_t>(n) - got, static_cast<off_t>(off + got));
      if (m <= 0) return false;
      got += static_cast<size_t>(m);
    }
    if (std::memcmp(x.data(), y.data(), static_cast<size_t>(n)) != 0) return false;
    off += static_cast<uint64_t>(n);
  }
  char extra;
  // One byte past the size must meet the end of both files, which catches a file that has grown.
  // For size 0 this is the whole comparison.
  return ::pread(a, &extra, 1, static_cast<off_t>(size)) == 0 && ::pread(b, &extra, 1, static_cast<off_t>(size)) == 0;
}

std::string temporaryName() {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  char buf[48];
  // The name takes 10 + 16 + 4 = 30 characters and the terminator, which fits the buffer.
  std::snprintf(buf, sizeof buf, ".twinsift-%016llx.tmp", static_cast<unsigned long long>(rng()));
  return buf;
}

}  // namespace

// Walks the extent map in batches of 64 and adds up the extents not flagged as shared. It returns
// 0 when the file cannot be examined with fstat().
uint64_t CopyReplacer::unsharedBytes(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return 0;
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  constexpr unsigned kExtents = 64;
  std::vector<char> buf(sizeof(fiemap) + kExtents * sizeof(fiemap_extent));
  auto* map = reinterpret_cast<fiemap*>(buf.data());
  uint64_t start = 0, total = 0;
  for (;;) {
    std::memset(buf.data(), 0, buf.size());
    map->fm_start = start;
    map->fm_length = FIEMAP_MAX_OFFSET - start;
    // Has pending writes flushed first, since data not yet written may have no final blocks to
    // report.
    map->fm_flags = FIEMAP_FLAG_SYNC;
    map->fm_extent_count = kExtents;
    if (::ioctl(fd, FS_IOC_FIEMAP, map) != 0) return size;  // no extent map: nothing is shared
    if (map->fm_mapped_extents == 0) break;
    bool last = false;
    for (unsigned i = 0; i < map->fm_mapped_extents; ++i) {
      const fiemap_extent& e = map->fm_extents[i];
      if (!(e.fe_flags & FIEMAP_EXTENT_SHARED)) total += e.fe_length;
      // The next batch starts where this extent ends, so files with more than 64 extents are
      // covered without counting one twice.
      start = e.fe_logical + e.fe_length;
      last = last || (e.fe_flags & FIEMAP_EXTENT_LAST);
    }
    if (last) break;
  }
  // Extents cover whole blocks: a file of 5000 bytes in one extent of 8192 counts as 5000.
  return std::min(total, size);
}

RemovalOutcome CopyReplacer::replaceWithLink(const std::string& copy, const ItemIdentity& copyId,
                                             const std::string& kept, const ItemIdentity& keptId) {
  Side c, k;
  // Reading is enough for the copy, because a link replaces its folder entry and does not write to
  // the file.
  if (auto refusal = openBoth(copy, copyId, kept, keptId, O_RDONLY, "linked", c, k)) return *refusal;
  const uint64_t size = static_cast<uint64_t>(c.st.st.st_size);
  if (!sameBytes(c.file.get(), k.file.get(), size))
    return RemovalOutcome::skipped("its contents are no longer those of the copy to keep: " + kept);

  std::string temp;
  for (int attempt = 0; temp.empty(); ++attempt) {
    const std::string name = temporaryName();
    // With flags 0 a symbolic link is not followed; one put in the kept file's place would itself
    // be linked and then fail the inode check below.
    if (::linkat(k.parent.get(), k.name.c_str(), c.parent.get(), name.c_str(), 0) == 0) {
      temp = name;
    } else if (errno != EEXIST || attempt > 100) {
      return RemovalOutcome::failed(errno, std::string("cannot make a hard link in its folder: ") + std::strerror(errno));
    }
  }
  // Every return between here and a successful rename has to call this, or the extra link stays in
  // the folder.
  auto drop = [&] { ::unlinkat(c.parent.get(), temp.c_str(), 0); };
  // The new name must be the kept file, unchanged since the comparison, and
  // the copy still the file that was compared.
  EntryStat linked;
  // linkat() works by name and may have caught a file that took the kept one's place. The status
  // time is ignored because making the link has just moved it.
  if (statEntry(c.parent.get(), temp.c_str(), linked) != 0 || linked.st.st_ino != k.st.st.st_ino ||
      linked.st.st_dev != k.st.st.st_dev || differs(keptId, linked, true)) {
    drop();
    return RemovalOutcome::skipped("the copy to keep changed while it was compared: " + kept);
  }
  // The copy is checked last, right before the rename, and with its status time, so a change made
  // during the long comparison is noticed.
  if (const char* why = differsNow(c, copyId, false)) {
    drop();
    return RemovalOutcome::skipped(std::string("changed since the search: ") + why);
  }
  // The rename is atomic: the path names either the old copy or the kept file, and is at no moment
  // absent.
  if (::renameat(c.parent.get(), temp.c_str(), c.parent.get(), c.name.c_str()) != 0) {
    // Saved first, because unlinkat() in drop() may overwrite errno.
    const int err = errno;
    drop();
    return RemovalOutcome::failed(err);
  }
  RemovalOutcome done = RemovalOutcome::done();
  done.freed = c.st.st.st_nlink == 1 ? size : 0;  // other names keep the copy's data
  return done;
}

RemovalOutcome CopyReplacer::replaceWithClone(const std::string& copy, const ItemIdentity& copyId,
                                              const std::string& kept, const ItemIdentity& keptId) {
  Side c, k;
  if (auto refusal = openBoth(copy, copyId, kept, keptId, O_RDWR, "cloned", c, k)) return *refusal;
  const uint64_t size = static_cast<uint64_t>(c.st.st.st_size);
  const uint64_t before = unsharedBytes(c.file.get());

  // A file of 40 MiB is requested as 16, 16 and 8 MiB.
  constexpr uint64_t kChunk = 16u << 20;
  std::vector<char> buf(sizeof(file_dedupe_range) + sizeof(file_dedupe_range_info));
  auto* range = reinterpret_cast<file_dedupe_range*>(buf.data());
  uint64_t off = 0;
  bool differ = false;
  int error = 0;
  while (off < size) {
    std::memset(buf.data(), 0, buf.size());
    range->src_offset = off;
    range->src_length = std::min(kChunk, size - off);
    range->dest_count = 1;
    range->info[0].dest_fd = c.file.get();
    range->info[0].dest_offset = off;
    // The call goes to the kept file as the source, so the copy is the one that gives up its
    // blocks.
    if (::ioctl(k.file.get(), FIDEDUPERANGE, range) != 0) {
      error = errno;
      break;
    }
    if (range->info[0].status == FILE_DEDUPE_RANGE_DIFFERS) {
      differ = true;
      break;
    }
    // The call can succeed while this destination fails; its status then holds a negative errno.
    if (range->info[0].status < 0) {
      error = -range->info[0].status;
      break;
    }
    // Without progress the loop would not end. Leaving it with no error set leads to the "only
    // part" reason below.
    if (range->info[0].bytes_deduped == 0) break;
    // The kernel may share less than was requested, so the offset advances by what it reports.
    off += range->info[0].bytes_deduped;
  }
  const uint64_t after = unsharedBytes(c.file.get());
  // If the copy has 100 MiB of its own before and 20 MiB after, 80 MiB are freed. The test keeps
  // the unsigned subtraction from wrapping.
  const uint64_t freed = before > after ? before - after : 0;
  // An empty file arrives here without entering the loop and counts as done with nothing freed.
  if (off >= size) {
    RemovalOutcome done = RemovalOutcome::done();
    done.freed = freed;
    return done;
  }
  std::string why = differ ? "its contents are no longer those of the copy to keep: " + kept
                    : error == EOPNOTSUPP || error == EINVAL || error == ENOTTY
                        ? std::string("its file system makes no clones")
                    : error ? std::string(std::strerror(error))
                            : std::string("the file system shared only part of it");
  // With nothing shared the copy is untouched, so this is a plain skip or failure. EIO stands in
  // where no errno was given.
  if (off == 0) return differ ? RemovalOutcome::skipped(why) : RemovalOutcome::failed(error ? error : EIO, why);
  RemovalOutcome partly = RemovalOutcome::failed(error ? error : EIO, "shares the first " + std::to_string(off) +
                                                                           " bytes only: " + why);
  // Ranges shared before the stop stay shared, so the outcome keeps its own status and the bytes
  // already freed.
  partly.status = RemovalOutcome::Status::PartlyRemoved;
  partly.freed = freed;
  return partly;
}

bool CopyReplacer::clonesSupportedAt(const std::string& folder) {
  Fd dir;
  if (openFolderPath(folder, dir) != 0) return false;
  Fd a(::openat(dir.get(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
  Fd b(::openat(dir.get(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
  // A folder without write permission or a file system without O_TMPFILE also ends here, as a
  // "no".
  if (!a.ok() || !b.ok()) return false;
  // Gives FICLONE real data to share; an empty source would prove little.
  std::vector<char> block(4096, 'x');
  if (::write(a.get(), block.data(), block.size()) != static_cast<ssize_t>(block.size())) return false;
  return ::ioctl(b.get(), FICLONE, a.get()) == 0;
}

}  // namespace twinsift::removal
