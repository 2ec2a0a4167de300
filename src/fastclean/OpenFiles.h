// SPDX-License-Identifier: GPL-3.0-or-later
// The regular files that processes hold open, as /proc/<pid>/fd shows them
// to us (every process's for root, our own user's otherwise).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <set>
#include <utility>

namespace twinsift::fastclean {

class OpenFiles {
 public:
  // Reads /proc now.
  static OpenFiles snapshot();

  bool contains(uint64_t dev, uint64_t ino) const { return m_files.count({dev, ino}) != 0; }
  size_t size() const { return m_files.size(); }

 private:
  std::set<std::pair<uint64_t, uint64_t>> m_files;
};

}  // namespace twinsift::fastclean
