// SPDX-License-Identifier: GPL-3.0-or-later
#include "dupengine/FileReader.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

#include "platform/FileSystems.h"

namespace twinsift::dup {
namespace {

std::atomic<int64_t> g_failAt{-1};
std::atomic<bool> g_nowait{true};  // cleared once if the file system refuses RWF_NOWAIT
const uint64_t kPage = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));

ssize_t preadRetry(int fd, void* buf, size_t len, uint64_t offset) {
  for (;;) {
    ssize_t n = ::pread(fd, buf, len, static_cast<off_t>(offset));
    if (n >= 0 || errno != EINTR) return n;
  }
}

}  // namespace

void FileReader::failReadsAtOffsetForTesting(int64_t offset) { g_failAt = offset; }

bool FileReader::open(const FileLocation& at, Pattern pattern) {
  close();
  int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (at.followLink ? 0 : O_NOFOLLOW);
  // A path may be longer than PATH_MAX; a name in an open folder is not.
  int fd = at.dirFd == AT_FDCWD ? platform::openLongPath(at.name, flags) : ::openat(at.dirFd, at.name, flags);
  if (fd < 0) return false;
  struct stat st;
  int err = 0;
  if (::fstat(fd, &st) != 0)
    err = errno;
  else if (!S_ISREG(st.st_mode))
    err = EINVAL;
  else if (at.seen && !at.seen->sameFile(removal::ItemIdentity::of(st)))
    err = ESTALE;
  if (err != 0) {
    ::close(fd);
    errno = err;
    return false;
  }
  m_fd = fd;
  m_pos = 0;
  m_size = static_cast<uint64_t>(st.st_size);
  // No read-ahead of the kernel's: it would make our next chunks look
  // cached to the probe. Missing pages are asked for by probeTo() instead.
  m_pattern = pattern;
  // (A file of one page has nothing to read ahead.)
  if (m_size > kPage) ::posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
  return true;
}

void FileReader::close() {
  if (m_fd >= 0) {
    // Pages asked for ahead but not read: let them go again.
    if (m_cold) forgetUncached(m_pos, m_mapEnd * kPage);
    ::close(m_fd);
  }
  m_fd = -1;
  m_cold = false;
  m_map.clear();
  m_mapBegin = m_mapEnd = 0;
}

bool FileReader::wasCached(uint64_t page) const {
  return page >= m_mapBegin && page < m_mapEnd && m_map[page - m_mapBegin];
}

// Drops the pages of [begin, end) that were not in the cache before we read.
void FileReader::forgetUncached(uint64_t begin, uint64_t end) {
  uint64_t first = begin / kPage, last = (std::min(end, m_size) + kPage - 1) / kPage;
  for (uint64_t p = first; p < last;) {
    if (wasCached(p)) {
      ++p;
      continue;
    }
    uint64_t q = p + 1;
    while (q < last && !wasCached(q)) ++q;
    ::posix_fadvise(m_fd, static_cast<off_t>(p * kPage), static_cast<off_t>((q - p) * kPage), POSIX_FADV_DONTNEED);
    p = q;
  }
}

// Records which pages of the next window are in the cache (mincore on a
// mapping, before anything of ours touches them), then asks for the missing
// ones ahead of reading, since the kernel's own read-ahead is off.
void FileReader::probeTo(uint64_t endByte) {
  const uint64_t filePages = (m_size + kPage - 1) / kPage;
  while (m_mapEnd * kPage < endByte && m_mapEnd < filePages) {
    uint64_t from = m_mapEnd, to = std::min(filePages, from + kWindow / kPage);
    size_t count = static_cast<size_t>(to - from);
    std::vector<unsigned char> vec(count, 0);
    void* map = ::mmap(nullptr, count * kPage, PROT_READ, MAP_SHARED, m_fd, static_cast<off_t>(from * kPage));
    if (map != MAP_FAILED) {
      if (::mincore(map, count * kPage, vec.data()) != 0) std::fill(vec.begin(), vec.end(), 0);
      ::munmap(map, count * kPage);
    }
    // Forget what lies behind the reading position.
    uint64_t keepFrom = std::min(m_pos / kPage, m_mapEnd);
    if (keepFrom > m_mapBegin) {
      m_map.erase(m_map.begin(), m_map.begin() + static_cast<std::ptrdiff_t>(keepFrom - m_mapBegin));
      m_mapBegin = keepFrom;
    }
    for (unsigned char v : vec) m_map.push_back(v & 1);
    m_mapEnd = to;
    for (uint64_t p = from; p < to;) {
      if (vec[p - from] & 1) {
        ++p;
        continue;
      }
      uint64_t q = p + 1;
      while (q < to && !(vec[q - from] & 1)) ++q;
      ::posix_fadvise(m_fd, static_cast<off_t>(p * kPage), static_cast<off_t>((q - p) * kPage), POSIX_FADV_WILLNEED);
      p = q;
    }
  }
}

ssize_t FileReader::readAt(void* buf, size_t len, uint64_t offset) {
  int64_t failAt = g_failAt.load(std::memory_order_relaxed);
  if (failAt >= 0 && static_cast<uint64_t>(failAt) >= offset && static_cast<uint64_t>(failAt) < offset + len) {
    errno = EIO;
    return -1;
  }
  if (m_cold) {
    // Keep the window of known pages (and the reads asked for) ahead of us.
    if (m_pattern == Pattern::Whole) probeTo(offset + len + kWindow / 2);
    ssize_t n = preadRetry(m_fd, buf, len, offset);
    if (n > 0) forgetUncached(offset, offset + static_cast<uint64_t>(n));
    return n;
  }
  if (!g_nowait.load(std::memory_order_relaxed)) return preadRetry(m_fd, buf, len, offset);
  iovec iov{buf, len};
  ssize_t n;
  do {
    n = ::preadv2(m_fd, &iov, 1, static_cast<off_t>(offset), RWF_NOWAIT);
  } while (n < 0 && errno == EINTR);
  size_t got = 0;
  if (n >= 0) {
    got = static_cast<size_t>(n);
    if (got == len || offset + got >= m_size) return n;  // all of it was in the cache
  } else if (errno == EOPNOTSUPP || errno == ENOSYS || errno == EINVAL) {
    g_nowait = false;
    return preadRetry(m_fd, buf, len, offset);
  } else if (errno != EAGAIN) {
    return -1;
  }
  // A page was missing. The rest of this chunk counts as not cached (the
  // attempt itself may have started reading it); what lies beyond is
  // probed before it is read.
  m_cold = true;
  uint64_t missPage = (offset + got) / kPage, chunkEnd = (offset + len + kPage - 1) / kPage;
  m_map.assign(static_cast<size_t>(chunkEnd - missPage), 0);
  m_mapBegin = missPage;
  m_mapEnd = chunkEnd;
  if (m_pattern == Pattern::Whole) probeTo(offset + len + kWindow / 2);  // a head read wants no more
  ssize_t rest = preadRetry(m_fd, static_cast<char*>(buf) + got, len - got, offset + got);
  if (rest < 0) return -1;
  forgetUncached(offset + got, offset + got + static_cast<uint64_t>(rest));
  return static_cast<ssize_t>(got + static_cast<size_t>(rest));
}

ssize_t FileReader::readFull(void* buf, size_t len) {
  if (m_fd < 0) {
    errno = EBADF;
    return -1;
  }
  size_t total = 0;
  while (total < len) {
    ssize_t n = readAt(static_cast<char*>(buf) + total, len - total, m_pos);
    if (n < 0) return -1;
    if (n == 0) break;
    total += static_cast<size_t>(n);
    m_pos += static_cast<uint64_t>(n);
  }
  return static_cast<ssize_t>(total);
}

}  // namespace twinsift::dup
