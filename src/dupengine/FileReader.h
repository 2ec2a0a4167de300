// SPDX-License-Identifier: GPL-3.0-or-later
// Reads one regular file front to back and leaves the page cache as it found it.
//
// Every chunk is first read with RWF_NOWAIT, which succeeds only from pages
// already in the cache: on a warm run that is the whole read and costs
// nothing extra. The kernel's read-ahead is off (POSIX_FADV_RANDOM), so a
// chunk that comes back whole really was cached. At the first missing page
// the file turns "cold": from there on mincore on a mapping records which
// pages are cached, window by window of 4 MiB, before anything of ours
// touches them, and the pages that were not cached before are dropped again
// (POSIX_FADV_DONTNEED) behind the reading, a few windows at a time (the
// kernel reads ahead in folios of many pages; one only partly in the range
// would stay). Where the device's read-ahead size is known, the probe keeps
// further ahead than that read-ahead can reach, and the read-ahead is
// switched back on: it keeps the most in flight, in large requests.
// Elsewhere the missing pages of each window are asked for ahead instead
// (POSIX_FADV_WILLNEED). A scan of cold files leaves the cache as it found
// it; a warm one keeps it warm, also where only parts of a file were cached.
//
// A small file (kSmall at most) whose head is read cold is asked for whole,
// in one request: its contents may be wanted next, and a second request
// would cost as much as the first. What was not cached of it can be handed
// on (keepUncached) to the reader that comes for the rest (adoptUncached),
// which drops it when done, as if it had found those pages missing itself.
//
// Only regular files are read: anything else (a first-level link to a FIFO or
// a device) fails to open instead of blocking or never ending.
#pragma once

#include <fcntl.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "removal/ItemIdentity.h"

namespace twinsift::dup {

// Where a file is read from: a path, a final link followed (as the walk's
// candidates are read), or a name in an open folder, never followed and
// checked to be the file that was listed there.
struct FileLocation {
  int dirFd = AT_FDCWD;
  const char* name = nullptr;
  bool followLink = true;
  const removal::ItemIdentity* seen = nullptr;  // its device and inode must still match

  static FileLocation path(const std::string& path) { return {AT_FDCWD, path.c_str(), true, nullptr}; }
  static FileLocation entry(int dirFd, const std::string& name, const removal::ItemIdentity& seen) {
    return {dirFd, name.c_str(), false, &seen};
  }
};

class FileReader {
 public:
  enum class Pattern { Head, Whole };

  FileReader() = default;
  ~FileReader() { close(); }
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;

  // False (errno set) if the file cannot be opened or is not a regular file
  // (ELOOP: a link not to be followed; ESTALE: another file than the one seen).
  bool open(const FileLocation& at, Pattern pattern);
  bool open(const std::string& path, Pattern pattern) { return open(FileLocation::path(path), pattern); }
  bool isOpen() const { return m_fd >= 0; }
  // Since opening, a read had to wait for the disk (a page was not cached).
  bool waited() const { return m_waited; }
  void close();

  // Reads up to `len` bytes at the current position, looping over short
  // reads: fewer than `len` only at the end of the file. -1 on a read error.
  ssize_t readFull(void* buf, size_t len);

  // Head, a small file, when reads are expected to wait for the disk: finds
  // which of its pages are cached before reading, and asks for the others in
  // one request (a first read that misses has started one of its own).
  void askWhole();
  // Head, read cold, a file of kSmall bytes at most: the pages of it that
  // were not cached before (bit p: page p). They stay cached, no longer
  // this reader's to drop. 0 otherwise (and closing drops them as usual).
  uint32_t keepUncached();
  // Just opened: the pages keepUncached gave, to drop again when done.
  void adoptUncached(uint32_t pages);
  static constexpr uint64_t kSmall = 64u << 10;

  uint64_t position() const { return m_pos; }
  void seek(uint64_t offset) { m_pos = offset; }
  uint64_t sizeAtOpen() const { return m_size; }

  // Test seam: every read that covers byte `offset` of any file fails with
  // EIO (a negative offset switches it off).
  static void failReadsAtOffsetForTesting(int64_t offset);

 private:
  static constexpr uint64_t kWindow = 4u << 20;

  ssize_t readAt(void* buf, size_t len, uint64_t offset);
  void probeTo(uint64_t endByte, bool askAhead = true);
  bool wasCached(uint64_t page) const;
  void forgetUncached(uint64_t begin, uint64_t end);
  void dropBehind(uint64_t end);

  int m_fd = -1;
  uint64_t m_pos = 0;
  uint64_t m_size = 0;
  Pattern m_pattern = Pattern::Whole;
  bool m_cold = false;  // a page was missing: probe ahead, drop what was not cached
  bool m_waited = false;
  bool m_small = false;  // a head read cold, the small file asked for whole
  uint64_t m_ahead = 0;  // cold with the kernel's read-ahead on: how far ahead to probe
  dev_t m_dev = 0;
  uint64_t m_dropped = 0;  // cold: what lies before this was read and let go
  std::vector<unsigned char> m_map;  // pages [m_mapBegin, m_mapEnd): 1 = was cached
  uint64_t m_mapBegin = 0, m_mapEnd = 0;
};

}  // namespace twinsift::dup
