// SPDX-License-Identifier: GPL-3.0-or-later
#include "fastclean/OpenFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <string>
#include <vector>

#include "removal/FolderStack.h"

namespace twinsift::fastclean {
namespace {

// Builds a set of device and inode pairs for the regular files that processes hold open. The walk
// goes from /proc into the fd folder of each all-digit entry and stats every descriptor there;
// contains() then looks pairs up in that set. Whatever cannot be opened or read is passed over, so
// a missing pair does not prove that a file is closed.
bool isNumber(const char* s) {
  if (!*s) return false;
  for (; *s; ++s)
    if (!std::isdigit(static_cast<unsigned char>(*s))) return false;
  return true;
}

}  // namespace

OpenFiles OpenFiles::snapshot() {
  OpenFiles out;
  removal::Fd proc(::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!proc.ok()) return out;
  std::vector<std::string> pids;
  // A listing that failed part way is still used for the names it did deliver.
  if (removal::listFolder(proc.get(), pids) != 0 && pids.empty()) return out;
  for (const std::string& pid : pids) {
    if (!isNumber(pid.c_str())) continue;
    // Another user's process answers EACCES; one that ended, ENOENT.
    removal::Fd fdDir(::openat(proc.get(), (pid + "/fd").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fdDir.ok()) continue;
    std::vector<std::string> fds;
    removal::listFolder(fdDir.get(), fds);
    for (const std::string& fd : fds) {
      struct stat st;
      // Follows the descriptor's magic link to the open file itself.
      if (::fstatat(fdDir.get(), fd.c_str(), &st, 0) == 0 && S_ISREG(st.st_mode))
        out.m_files.emplace(static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino));
    }
  }
  return out;
}

}  // namespace twinsift::fastclean
