// SPDX-License-Identifier: GPL-3.0-or-later
#include "removal/TreeRemover.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace twinsift::removal {
namespace {

class Fd {
 public:
  explicit Fd(int fd = -1) : m_fd(fd) {}
  ~Fd() {
    if (m_fd >= 0) ::close(m_fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd(Fd&& o) noexcept : m_fd(o.m_fd) { o.m_fd = -1; }
  Fd& operator=(Fd&& o) noexcept {
    std::swap(m_fd, o.m_fd);
    return *this;
  }
  int get() const { return m_fd; }
  bool ok() const { return m_fd >= 0; }

 private:
  int m_fd;
};

bool isDotName(const std::string& n) { return n == "." || n == ".."; }

// Opens the folder `dir` for *at calls. With `strict`, each component is
// entered with O_NOFOLLOW from the root, and a link anywhere gives ELOOP.
int openParent(const std::string& dir, bool strict, Fd& out) {
  if (!strict) {
    out = Fd(::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    return out.ok() ? 0 : errno;
  }
  if (dir.empty() || dir[0] != '/') return EINVAL;
  Fd cur(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!cur.ok()) return errno;
  size_t pos = 1;
  while (pos <= dir.size()) {
    size_t next = dir.find('/', pos);
    if (next == std::string::npos) next = dir.size();
    std::string comp = dir.substr(pos, next - pos);
    pos = next + 1;
    if (comp.empty()) continue;
    if (isDotName(comp)) return EINVAL;
    int fd = ::openat(cur.get(), comp.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      int err = errno;
      struct stat st;
      if ((err == ENOTDIR || err == ELOOP) && ::fstatat(cur.get(), comp.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
          S_ISLNK(st.st_mode))
        return ELOOP;
      return err;
    }
    cur = Fd(fd);
  }
  out = std::move(cur);
  return 0;
}

std::vector<std::string> listNames(int dirFd, int& err) {
  std::vector<std::string> names;
  int dup = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dup < 0) {
    err = errno;
    return names;
  }
  DIR* d = ::fdopendir(dup);
  if (!d) {
    err = errno;
    ::close(dup);
    return names;
  }
  errno = 0;
  while (dirent* e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
    errno = 0;
  }
  if (errno != 0) err = errno;
  ::closedir(d);
  return names;
}

int removeEntry(int parentFd, const std::string& name, const TreeRemover::Options& opt, bool top) {
  struct stat st;
  if (::fstatat(parentFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    // Something else removed a nested entry meanwhile: it is gone all the same.
    return (!top && errno == ENOENT) ? 0 : errno;
  }
  if (!S_ISDIR(st.st_mode)) {
    if (::unlinkat(parentFd, name.c_str(), 0) == 0) return 0;
    return (!top && errno == ENOENT) ? 0 : errno;
  }

  const mode_t oldMode = st.st_mode & 07777;
  bool granted = false;
  if (opt.grantOwnerRights && st.st_uid == ::geteuid() && (oldMode & S_IRWXU) != S_IRWXU) {
    granted = ::fchmodat(parentFd, name.c_str(), oldMode | S_IRWXU, 0) == 0;
  }

  int err = 0;
  Fd dir(::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!dir.ok()) {
    err = errno;
  } else {
    // Read the names first: removing entries while readdir() runs may skip some.
    std::vector<std::string> names = listNames(dir.get(), err);
    for (const auto& child : names) {
      int e = removeEntry(dir.get(), child, opt, false);
      if (e != 0 && err == 0) err = e;
    }
  }
  dir = Fd();
  if (err == 0 && ::unlinkat(parentFd, name.c_str(), AT_REMOVEDIR) != 0) err = errno;
  if (err != 0 && granted) ::fchmodat(parentFd, name.c_str(), oldMode, 0);
  return err;
}

}  // namespace

std::pair<std::string, std::string> TreeRemover::splitPath(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  auto slash = p.rfind('/');
  if (slash == std::string::npos) return {".", p};
  std::string dir = p.substr(0, slash);
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  if (dir.empty()) dir.push_back('/');
  return {dir, p.substr(slash + 1)};
}

int TreeRemover::removeItem(const std::string& path, const Options& options) {
  if (path.empty()) return ENOENT;
  auto [dir, name] = splitPath(path);
  if (name.empty() || isDotName(name)) return EINVAL;
  Fd parent;
  if (int err = openParent(dir, options.refuseLinkedFolders, parent); err != 0) return err;
  return removeEntry(parent.get(), name, options, true);
}

bool TreeRemover::mayUnlink(const std::string& path) {
  auto [dir, name] = splitPath(path);
  if (name.empty() || isDotName(name)) return false;
  if (::faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return false;
  struct stat folder, item;
  if (::stat(dir.c_str(), &folder) != 0 || ::lstat(path.c_str(), &item) != 0) return false;
  const uid_t me = ::geteuid();
  if ((folder.st_mode & S_ISVTX) && me != 0 && me != item.st_uid && me != folder.st_uid) return false;
  return true;
}

}  // namespace twinsift::removal
