// SPDX-License-Identifier: GPL-3.0-or-later
#include "removal/FolderStack.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace twinsift::removal {
namespace {

// Reaches folders through descriptors instead of whole paths, so each name is looked up in a
// folder already held open and a rename higher up cannot redirect the walk. A FolderStack starts
// from an open root; push() goes down one name, top() gives the descriptor to work in, and pop()
// climbs back. The count of open levels must stay in step with the levels that hold a descriptor,
// because push() decides by it when to close one. Failures come back as errno values.
constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

bool isDotName(const std::string& n) { return n == "." || n == ".."; }

// Why openat(dirFd, name, ... O_NOFOLLOW | O_DIRECTORY) failed: a link says
// ELOOP whatever the kernel answered.
int whyNotFolder(int dirFd, const std::string& name, int err) {
  struct stat st;
  // The entry is looked at again because O_DIRECTORY can make a link fail with ENOTDIR. If it has
  // vanished by now, the first errno stands.
  if ((err == ENOTDIR || err == ELOOP) && ::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
    return S_ISLNK(st.st_mode) ? ELOOP : ENOTDIR;
  return err;
}

}  // namespace

int statEntry(int dirFd, const char* name, EntryStat& out) {
  struct statx sx;
  // AT_EMPTY_PATH makes the name "" mean dirFd itself; AT_NO_AUTOMOUNT keeps a mere look from
  // mounting anything.
  const int flags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | (*name ? 0 : AT_EMPTY_PATH);
  if (::statx(dirFd, name, flags, STATX_BASIC_STATS | STATX_MNT_ID, &sx) != 0) return errno;
  struct stat& st = out.st;
  st = {};
  st.st_dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
  st.st_ino = sx.stx_ino;
  st.st_mode = sx.stx_mode;
  st.st_nlink = sx.stx_nlink;
  st.st_uid = sx.stx_uid;
  st.st_gid = sx.stx_gid;
  st.st_size = static_cast<off_t>(sx.stx_size);
  st.st_blocks = static_cast<blkcnt_t>(sx.stx_blocks);
  st.st_mtim = {sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec};
  st.st_ctim = {sx.stx_ctime.tv_sec, sx.stx_ctime.tv_nsec};
  // The kernel sets in stx_mask what it really filled in; without that bit the mount number means
  // nothing and must not be compared.
  out.haveMount = sx.stx_mask & STATX_MNT_ID;
  out.mount = out.haveMount ? sx.stx_mnt_id : 0;
  return 0;
}

bool otherMount(const EntryStat& item, const EntryStat& entry) {
  // A bind mount keeps the device number of its file system, so only mount numbers tell it apart;
  // the device is the fallback.
  if (item.haveMount && entry.haveMount) return item.mount != entry.mount;
  return item.st.st_dev != entry.st.st_dev;
}

void Fd::reset() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
}

int openFolderPath(const std::string& path, Fd& out, std::string* failedAt) {
  if (path.empty() || path[0] != '/') return EINVAL;
  Fd cur(::open("/", kFolderFlags));
  if (!cur.ok()) return errno;
  size_t pos = 1;
  // "/usr//lib" gives "usr", an empty piece that is skipped, then "lib"; "/" gives only an empty
  // piece, so the result is "/" itself.
  while (pos <= path.size()) {
    size_t next = path.find('/', pos);
    if (next == std::string::npos) next = path.size();
    std::string comp = path.substr(pos, next - pos);
    pos = next + 1;
    if (comp.empty()) continue;
    if (isDotName(comp)) {
      if (failedAt) *failedAt = comp;
      return EINVAL;
    }
    int fd = ::openat(cur.get(), comp.c_str(), kFolderFlags);
    if (fd < 0) {
      if (failedAt) *failedAt = comp;
      return whyNotFolder(cur.get(), comp, errno);
    }
    // The parent is closed only now, once its child is open.
    cur = Fd(fd);
  }
  out = std::move(cur);
  return 0;
}

int listFolder(int fd, std::vector<std::string>& names) {
  // An O_PATH descriptor cannot be read, so "." is opened afresh. This also gives the listing its
  // own position, and closing it leaves the caller's `fd` open.
  int dup = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dup < 0) return errno;
  DIR* d = ::fdopendir(dup);
  if (!d) {
    int err = errno;
    ::close(dup);
    return err;
  }
  int err = 0;
  errno = 0;
  while (dirent* e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
    // readdir() returns null both at the end and on an error; only an errno cleared before each
    // call tells them apart.
    errno = 0;
  }
  if (errno != 0) err = errno;
  ::closedir(d);
  return err;
}

std::pair<std::string, std::string> splitPath(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  // "/a//b/" becomes {"/a", "b"}; "/" alone becomes {"/", ""}.
  auto slash = p.rfind('/');
  if (slash == std::string::npos) return {".", p};
  std::string dir = p.substr(0, slash);
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  if (dir.empty()) dir.push_back('/');
  return {dir, p.substr(slash + 1)};
}

std::string executableDir() {
  char buf[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  return splitPath(std::string(buf, static_cast<size_t>(n))).first;
}

FolderStack::FolderStack(Fd root, const struct stat& st) {
  m_levels.push_back({std::move(root), st, {}});
  m_open = 1;
}

int FolderStack::push(const std::string& name, const struct stat& seen) {
  if (isDotName(name) || name.find('/') != std::string::npos) return EINVAL;
  const int parent = top();
  Fd fd(::openat(parent, name.c_str(), kFolderFlags));
  if (!fd.ok()) return whyNotFolder(parent, name, errno);
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return errno;
  // The opened descriptor is compared, not the name, so a swap between the listing and the opening
  // is noticed. The stack is still unchanged here.
  if (st.st_dev != seen.st_dev || st.st_ino != seen.st_ino) return ESTALE;
  m_levels.push_back({std::move(fd), st, name});
  // Keep the lowest kOpenLimit descriptors; the root's stays open.
  if (++m_open > kOpenLimit) {
    // With the limit at 128, the push that makes 129 levels closes level 1, and the next one
    // closes level 2; the root and the lowest 127 stay open.
    Level& far = m_levels[m_levels.size() - kOpenLimit];
    if (far.fd.ok() && &far != &m_levels.front()) {
      far.fd.reset();
      --m_open;
    }
  }
  return 0;
}

int FolderStack::pop() {
  if (m_levels.size() < 2) return EINVAL;
  Level& below = m_levels[m_levels.size() - 2];
  int err = 0;
  if (!below.fd.ok()) {
    Fd up(::openat(top(), "..", kFolderFlags));
    struct stat st;
    if (!up.ok()) {
      err = errno;
    } else if (::fstat(up.get(), &st) != 0) {
      err = errno;
    } else if (st.st_dev != below.st.st_dev || st.st_ino != below.st.st_ino) {
      err = ESTALE;  // moved meanwhile: ".." leads somewhere else now
    } else {
      below.fd = std::move(up);
      ++m_open;
    }
  }
  // The level goes even when reopening failed. The new top then has no descriptor, so after an
  // error the caller must not go on working through top().
  m_levels.pop_back();
  --m_open;
  return err;
}

std::string FolderStack::relativePath(size_t from) const {
  std::string out;
  for (size_t i = from; i < m_levels.size(); ++i) {
    if (i > from) out += '/';
    out += m_levels[i].name;
  }
  return out;
}

}  // namespace twinsift::removal
