// SPDX-License-Identifier: GPL-3.0-or-later
// What both finders need to know of the file systems they walk.
//
// - Pseudo file systems (proc, sysfs, devtmpfs, cgroup, debugfs, ...) hold
//   views of the running system, not files: a /proc/kcore of 128 TiB,
//   thousands of sysfs attributes of four bytes. Neither finder enters or
//   reads them, also when one is chosen directly. They are known by the
//   device number of their mounts (from the mount table, read once per scan),
//   which also catches devtmpfs, whose statfs() type is tmpfs's.
// - Paths longer than PATH_MAX: openLongPath() opens them in pieces, each
//   relative to the folder the previous piece reached.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <unordered_set>

namespace twinsift::platform {

class PseudoFileSystems {
 public:
  // The pseudo file systems mounted now. If the mount table cannot be read,
  // contains() falls back on the statfs() types of the common ones.
  static PseudoFileSystems mountedNow();

  // Whether a file system type (the mount table's name) is a pseudo one.
  static bool isPseudoType(std::string_view fsType);

  // Whether the entry whose stat gave `dev` lies on a pseudo file system;
  // `fd`, when the table could not be read, is a descriptor of it to ask.
  bool contains(dev_t dev, int fd = -1) const;

 private:
  std::unordered_set<dev_t> m_devices;
  bool m_haveTable = false;
};

// The real path of `path` (every link resolved), or "" when it has none.
std::string realPath(const std::string& path);

// open(path, flags) also for a path longer than PATH_MAX. -1 with errno set.
int openLongPath(const std::string& path, int flags);

}  // namespace twinsift::platform
