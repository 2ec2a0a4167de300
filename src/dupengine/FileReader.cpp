// SPDX-License-Identifier: GPL-3.0-or-later
#include "dupengine/FileReader.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/FileSystems.h"

namespace twinsift::dup {
namespace {

std::atomic<int64_t> g_failAt{-1};
std::atomic<bool> g_nowait{true};  // cleared once if the file system refuses RWF_NOWAIT
const uint64_t kPage = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));

// The kernel's read-ahead for files of device `dev`, in bytes (0: unknown).
uint64_t readAheadOf(dev_t dev) {
  thread_local dev_t lastDev = 0;
  thread_local uint64_t lastBytes = 0;
  thread_local bool known = false;
  if (known && lastDev == dev) return lastBytes;
  uint64_t bytes = 0;
  char path[64];
  std::snprintf(path, sizeof path, "/sys/class/bdi/%u:%u/read_ahead_kb", major(dev), minor(dev));
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    char text[32] = {};
    ssize_t n = ::read(fd, text, sizeof text - 1);
    if (n > 0) bytes = std::strtoull(text, nullptr, 10) << 10;
    ::close(fd);
  }
  lastDev = dev;
  lastBytes = bytes;
  known = true;
  return bytes;
}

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
  m_dev = st.st_dev;
  // No read-ahead of the kernel's until the probe runs ahead of it: it
  // would make our next chunks look cached.
  m_pattern = pattern;
  // (A file of one page has nothing to read ahead.)
  if (m_size > kPage) ::posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
  return true;
}

void FileReader::close() {
  if (m_fd >= 0) {
    // Pages asked for ahead but not read: let them go again.
    if (m_cold) forgetUncached(m_dropped, m_mapEnd * kPage);
    ::close(m_fd);
  }
  m_fd = -1;
  m_cold = false;
  m_waited = false;
  m_small = false;
  m_ahead = 0;
  m_dropped = 0;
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

// Drops what was read and not cached before, up to a boundary of windows
// behind `end`: the kernel reads ahead in folios of many pages, and a folio
// only partly in the range would stay.
void FileReader::dropBehind(uint64_t end) {
  if (end < m_dropped + 2 * kWindow) return;
  uint64_t to = end / kWindow * kWindow;
  forgetUncached(m_dropped, to);
  m_dropped = to;
}

// Records which pages of the next window are in the cache (mincore on a
// mapping, before anything of ours touches them), then asks for the missing
// ones ahead of reading, since the kernel's own read-ahead is off.
void FileReader::probeTo(uint64_t endByte, bool askAhead) {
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
    uint64_t keepFrom = std::min(m_dropped / kPage, m_mapEnd);
    if (keepFrom > m_mapBegin) {
      m_map.erase(m_map.begin(), m_map.begin() + static_cast<std::ptrdiff_t>(keepFrom - m_mapBegin));
      m_mapBegin = keepFrom;
    }
    for (unsigned char v : vec) m_map.push_back(v & 1);
    m_mapEnd = to;
    if (m_ahead || !askAhead) continue;  // the kernel's read-ahead (or the caller) asks for them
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
    if (m_pattern == Pattern::Whole) probeTo(offset + len + (m_ahead ? m_ahead : kWindow / 2));
    ssize_t n = preadRetry(m_fd, buf, len, offset);
    if (n > 0) dropBehind(offset + static_cast<uint64_t>(n));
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
  m_cold = m_waited = true;
  uint64_t missPage = (offset + got) / kPage, chunkEnd = (offset + len + kPage - 1) / kPage;
  m_map.assign(static_cast<size_t>(chunkEnd - missPage), 0);
  m_mapBegin = missPage;
  m_mapEnd = chunkEnd;
  m_dropped = missPage * kPage;  // the pages before it were cached
  if (m_pattern == Pattern::Whole) {  // a head read wants no more
    // Where the device's read-ahead is known, the probe runs further ahead
    // than it can reach, and it is switched back on: it keeps more of the
    // file in flight, in larger requests, than asking for windows would.
    uint64_t ra = readAheadOf(m_dev);
    if (ra > 0) m_ahead = 2 * ra + kWindow;
    probeTo(offset + len + (m_ahead ? m_ahead : kWindow / 2));
    if (m_ahead) ::posix_fadvise(m_fd, 0, 0, POSIX_FADV_NORMAL);
  } else if (m_size <= kSmall && (m_size + kPage - 1) / kPage <= 32) {
    // The whole small file in one request, this chunk's missing pages with it.
    m_small = true;
    probeTo(m_size, false);
    ::posix_fadvise(m_fd, static_cast<off_t>(missPage * kPage), static_cast<off_t>(m_size - missPage * kPage),
                    POSIX_FADV_WILLNEED);
  }
  ssize_t rest = preadRetry(m_fd, static_cast<char*>(buf) + got, len - got, offset + got);
  if (rest < 0) return -1;
  dropBehind(offset + got + static_cast<uint64_t>(rest));
  return static_cast<ssize_t>(got + static_cast<size_t>(rest));
}

void FileReader::askWhole() {
  const uint64_t pages = (m_size + kPage - 1) / kPage;
  if (m_fd < 0 || m_cold || m_pattern != Pattern::Head || m_size > kSmall || pages < 2 || pages > 32) return;
  m_map.clear();
  m_mapBegin = m_mapEnd = 0;
  m_dropped = 0;
  probeTo(m_size, false);
  if (std::all_of(m_map.begin(), m_map.end(), [](unsigned char c) { return c != 0; })) {
    m_map.clear();  // all cached: read as usual
    m_mapEnd = 0;
    return;
  }
  m_cold = m_waited = m_small = true;
  ::posix_fadvise(m_fd, 0, static_cast<off_t>(m_size), POSIX_FADV_WILLNEED);
}

uint32_t FileReader::keepUncached() {
  if (m_fd < 0 || !m_cold || !m_small) return 0;
  const uint64_t pages = std::min<uint64_t>(32, (m_size + kPage - 1) / kPage);
  uint32_t bits = 0;
  for (uint64_t p = m_dropped / kPage; p < pages; ++p) {
    if (!wasCached(p)) bits |= 1u << p;
  }
  m_cold = m_small = false;
  return bits;
}

void FileReader::adoptUncached(uint32_t bits) {
  if (m_fd < 0 || bits == 0) return;
  const uint64_t pages = std::min<uint64_t>(32, (m_size + kPage - 1) / kPage);
  m_cold = true;
  m_ahead = 0;
  m_dropped = 0;
  m_mapBegin = 0;
  m_mapEnd = pages;
  m_map.resize(static_cast<size_t>(pages));
  for (uint64_t p = 0; p < pages; ++p) m_map[p] = (bits >> p & 1) ? 0 : 1;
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
