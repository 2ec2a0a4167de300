// SPDX-License-Identifier: GPL-3.0-or-later
#include "dupengine/FileReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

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

bool FileReader::open(const std::string& path, Pattern pattern) {
  close();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    int e = S_ISREG(st.st_mode) ? errno : EINVAL;
    ::close(fd);
    errno = e;
    return false;
  }
  m_fd = fd;
  m_pos = 0;
  m_size = static_cast<uint64_t>(st.st_size);
  ::posix_fadvise(fd, 0, 0, pattern == Pattern::Head ? POSIX_FADV_RANDOM : POSIX_FADV_SEQUENTIAL);
  return true;
}

void FileReader::close() {
  if (m_fd >= 0) {
    // Read-ahead may have brought in pages past where reading stopped.
    if (m_cold && m_pos < m_size) forget(m_pos, m_size);
    ::close(m_fd);
  }
  m_fd = -1;
  m_cold = false;
}

void FileReader::forget(uint64_t begin, uint64_t end) {
  begin -= begin % kPage;
  end = (end + kPage - 1) / kPage * kPage;
  if (end > begin) ::posix_fadvise(m_fd, static_cast<off_t>(begin), static_cast<off_t>(end - begin), POSIX_FADV_DONTNEED);
}

ssize_t FileReader::readAt(void* buf, size_t len, uint64_t offset) {
  int64_t failAt = g_failAt.load(std::memory_order_relaxed);
  if (failAt >= 0 && static_cast<uint64_t>(failAt) >= offset && static_cast<uint64_t>(failAt) < offset + len) {
    errno = EIO;
    return -1;
  }
  size_t got = 0;
  if (m_cold) {
    // Once a page was missing, the file counts as not cached: the pages our
    // own read-ahead brought in since would look cached to the probe.
    ssize_t n = preadRetry(m_fd, buf, len, offset);
    if (n > 0) forget(offset, offset + static_cast<uint64_t>(n));
    return n;
  }
  if (g_nowait.load(std::memory_order_relaxed)) {
    iovec iov{buf, len};
    ssize_t n;
    do {
      n = ::preadv2(m_fd, &iov, 1, static_cast<off_t>(offset), RWF_NOWAIT);
    } while (n < 0 && errno == EINTR);
    if (n >= 0) {
      got = static_cast<size_t>(n);
      if (got == len) return n;                  // all resident
      if (offset + got >= m_size) return n;                        // resident up to the end
    } else if (errno == EOPNOTSUPP || errno == ENOSYS || errno == EINVAL) {
      g_nowait = false;
      return preadRetry(m_fd, buf, len, offset);
    } else if (errno != EAGAIN) {
      return -1;
    }
  } else {
    return preadRetry(m_fd, buf, len, offset);
  }
  // The rest was not in the cache: read it, then let it go again.
  m_cold = true;
  ssize_t rest = preadRetry(m_fd, static_cast<char*>(buf) + got, len - got, offset + got);
  if (rest < 0) return -1;
  forget(offset + got, offset + got + static_cast<uint64_t>(rest));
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
