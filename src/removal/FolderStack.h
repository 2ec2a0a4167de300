// SPDX-License-Identifier: GPL-3.0-or-later
// Walking folders without ever following a link, at any depth.
//
// - openFolderPath() opens an absolute folder path one component at a time
//   from "/", each with O_NOFOLLOW relative to the one above: a component
//   that is a link stops it (ELOOP). Nothing is resolved on the way.
// - FolderStack is the chain of folders a depth-first walk is in, each
//   entered relative to the one above with O_NOFOLLOW and checked to be the
//   folder the walk saw (device and inode). A tree deeper than the number of
//   descriptors a process may hold is walked all the same: only the lowest
//   kOpenLimit folders keep a descriptor; a folder above them is reopened
//   through ".." of the folder below it when the walk climbs back, and only
//   if it is still the same folder.
//
// Shared by the application and the privileged helper (which compiles it
// without the rest of the core).
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace twinsift::removal {

class Fd {
 public:
  explicit Fd(int fd = -1) : m_fd(fd) {}
  ~Fd() { reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd(Fd&& o) noexcept : m_fd(std::exchange(o.m_fd, -1)) {}
  Fd& operator=(Fd&& o) noexcept {
    if (this != &o) {
      reset();
      m_fd = std::exchange(o.m_fd, -1);
    }
    return *this;
  }
  int get() const { return m_fd; }
  bool ok() const { return m_fd >= 0; }
  void reset();

 private:
  int m_fd;
};

// An entry as statx() sees it, without following a final link (or the
// folder `dirFd` itself for the name ""), with the mount it belongs to when
// the kernel says (Linux 5.8 and later). st carries the type and mode, the
// owner, device and inode, links, size, blocks and times.
struct EntryStat {
  struct stat st {};
  uint64_t mount = 0;
  bool haveMount = false;
};
// 0 or the errno.
int statEntry(int dirFd, const char* name, EntryStat& out);
// Whether `entry` lies on another mount than `item`: another file system, or
// a bind mount of the same one.
bool otherMount(const EntryStat& item, const EntryStat& entry);

// Opens the absolute folder `path` (O_PATH) component by component with
// O_NOFOLLOW. 0 or the errno: ELOOP when a component is a link, ENOTDIR when
// it is something else that is not a folder, EINVAL for a relative path or a
// "." or ".." component. `*failedAt`, when given, receives the component that
// stopped it.
int openFolderPath(const std::string& path, Fd& out, std::string* failedAt = nullptr);

// The entries of the folder `fd` (any descriptor of it, O_PATH too), "." and
// ".." left out, in the order the file system gives them. 0 or the errno.
int listFolder(int fd, std::vector<std::string>& names);

// The folder part and the last component of `path`: "/a/b" -> {"/a", "b"},
// "b" -> {".", "b"}, "/b" -> {"/", "b"}; trailing slashes are dropped.
std::pair<std::string, std::string> splitPath(const std::string& path);

// The folder of the running program (from /proc/self/exe), or "" if unknown.
std::string executableDir();

class FolderStack {
 public:
  static constexpr size_t kOpenLimit = 128;

  // The walk starts in `root` (a descriptor of the folder whose stat is `st`).
  FolderStack(Fd root, const struct stat& st);

  // Enters the folder `name` of the top folder; it must still be the entry
  // `seen` (device and inode, a folder). 0 or the errno (ELOOP: it has become
  // a link; ESTALE: another folder is in its place).
  int push(const std::string& name, const struct stat& seen);
  // Leaves the top folder (not the root). 0, or ESTALE when the folder below
  // had to be reopened and is no longer the one the walk came from.
  int pop();

  int top() const { return m_levels.back().fd.get(); }
  const struct stat& topStat() const { return m_levels.back().st; }
  // The top folder's name in the one below ("" for the root).
  const std::string& topName() const { return m_levels.back().name; }
  size_t depth() const { return m_levels.size() - 1; }  // 0 at the root
  // The names from the root down to the top folder, joined with "/"; from
  // the `from`th level below the root on.
  std::string relativePath(size_t from = 1) const;

 private:
  struct Level {
    Fd fd;
    struct stat st;
    std::string name;
  };
  std::vector<Level> m_levels;
  size_t m_open = 0;  // levels with a descriptor
};

}  // namespace twinsift::removal
