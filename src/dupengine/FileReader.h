// SPDX-License-Identifier: GPL-3.0-or-later
// Reads one regular file front to back and leaves the page cache as it found it.
//
// Every chunk is first read with RWF_NOWAIT, which succeeds only from pages
// already in the cache: on a warm run that is the whole read and costs
// nothing extra. Whatever that first attempt could not deliver was not
// resident; it is read normally and then dropped with POSIX_FADV_DONTNEED, and
// from there on the file counts as not cached (our own read-ahead would make
// the next chunks look cached): every chunk read after is dropped too, and
// on close the read-ahead past the last chunk. So a scan of many cold files
// does not push other data out of memory. Whole
// reads run with POSIX_FADV_SEQUENTIAL; head reads with POSIX_FADV_RANDOM,
// so that reading one KiB does not pull a read-ahead window into the cache.
//
// Only regular files are read: anything else (a first-level link to a FIFO or
// a device) fails to open instead of blocking or never ending.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace twinsift::dup {

class FileReader {
 public:
  enum class Pattern { Head, Whole };

  FileReader() = default;
  ~FileReader() { close(); }
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;

  // False (errno set) if the path cannot be opened or is not a regular file.
  bool open(const std::string& path, Pattern pattern);
  bool isOpen() const { return m_fd >= 0; }
  void close();

  // Reads up to `len` bytes at the current position, looping over short
  // reads: fewer than `len` only at the end of the file. -1 on a read error.
  ssize_t readFull(void* buf, size_t len);

  uint64_t position() const { return m_pos; }
  void seek(uint64_t offset) { m_pos = offset; }
  uint64_t sizeAtOpen() const { return m_size; }

  // Test seam: every read that covers byte `offset` of any file fails with
  // EIO (a negative offset switches it off).
  static void failReadsAtOffsetForTesting(int64_t offset);

 private:
  ssize_t readAt(void* buf, size_t len, uint64_t offset);
  void forget(uint64_t begin, uint64_t end);

  int m_fd = -1;
  uint64_t m_pos = 0;
  uint64_t m_size = 0;
  bool m_cold = false;  // a page was missing: drop what is read from here on
};

}  // namespace twinsift::dup
