// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/FileSystems.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include "platform/MountTable.h"

namespace twinsift::platform {
namespace {

// Tells pseudo file systems from real ones, and resolves and opens paths, including overlong ones.
// mountedNow() turns the mount table into a set of device numbers that contains() looks up; the
// magic numbers here serve just as its fallback when the table could not be read. The path
// functions stand alone and share no state with that set.
bool isPseudoMagic(unsigned long type) {
  switch (type) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEVPTS_SUPER_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case PSTOREFS_MAGIC:
    case BPF_FS_MAGIC:
    case EFIVARFS_MAGIC:
    case BINFMTFS_MAGIC:
    case NSFS_MAGIC:
    case SELINUX_MAGIC:
    case 0x62656570:  // configfs
    case 0x65735543:  // fusectl
      return true;
    default:
      return false;
  }
}

}  // namespace

bool PseudoFileSystems::isPseudoType(std::string_view t) {
  static const char* const kTypes[] = {
      "proc",       "sysfs",  "devtmpfs", "devpts",      "cgroup",  "cgroup2",    "debugfs",
      "tracefs",    "securityfs", "configfs", "pstore",  "bpf",     "efivarfs",   "binfmt_misc",
      "nsfs",       "selinuxfs",  "fusectl",  "mqueue",  "autofs",  "rpc_pipefs", "hugetlbfs"};
  for (const char* k : kTypes)
    if (t == k) return true;
  return false;
}

PseudoFileSystems PseudoFileSystems::mountedNow() {
  PseudoFileSystems out;
  std::vector<MountEntry> table;
  if (!readMountTable(table)) return out;
  // Set even if no pseudo mount is found, so that an empty set means "none" and not "unknown".
  out.m_haveTable = true;
  for (const MountEntry& m : table)
    if (isPseudoType(m.fsType)) out.m_devices.insert(makedev(m.major, m.minor));
  return out;
}

bool PseudoFileSystems::contains(dev_t dev, int fd) const {
  // With a table its answer is final and `fd` is not looked at; without one, a missing descriptor
  // or a failed fstatfs() counts as not pseudo.
  if (m_haveTable) return m_devices.count(dev) != 0;
  struct statfs fs;
  return fd >= 0 && ::fstatfs(fd, &fs) == 0 && isPseudoMagic(static_cast<unsigned long>(fs.f_type));
}

std::string realPath(const std::string& path) {
  // Given a null buffer, realpath() allocates the result, which has to be freed after copying.
  char* real = ::realpath(path.c_str(), nullptr);
  if (!real) return {};
  std::string out(real);
  std::free(real);
  return out;
}

int openLongPath(const std::string& path, int flags) {
  if (path.size() < PATH_MAX) return ::open(path.c_str(), flags);
  // Pieces shorter than PATH_MAX, cut at separators; every piece but the
  // last is a folder, opened relative to the one before.
  int dir = AT_FDCWD;
  size_t at = 0;
  while (path.size() - at >= PATH_MAX) {
    // Searches back from the furthest allowed separator, which keeps each piece below PATH_MAX.
    // With a 5000-byte path whose last separator in reach is at 4000, the first piece is 4000
    // bytes long and the remaining 999 are opened by the final call.
    size_t cut = path.rfind('/', at + PATH_MAX - 1);
    // No separator in reach means that a single name is too long to be split.
    if (cut == std::string::npos || cut <= at) {
      if (dir != AT_FDCWD) ::close(dir);
      errno = ENAMETOOLONG;
      return -1;
    }
    const std::string piece = path.substr(at, cut - at);
    // O_PATH needs no read permission on the folders passed through.
    int next = ::openat(dir, piece.empty() ? "/" : piece.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    // Saved because close() may overwrite errno.
    const int err = errno;
    if (dir != AT_FDCWD) ::close(dir);
    if (next < 0) {
      errno = err;
      return -1;
    }
    dir = next;
    at = cut + 1;
  }
  int fd = ::openat(dir, path.c_str() + at, flags);
  const int err = errno;
  if (dir != AT_FDCWD) ::close(dir);
  errno = err;
  return fd;
}

}  // namespace twinsift::platform
