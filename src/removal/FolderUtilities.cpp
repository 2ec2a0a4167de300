// SPDX-License-Identifier: GPL-3.0-or-later
#include "removal/FolderUtilities.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>

#include "menubar/VolumesInfo.h"
#include "platform/XdgDirs.h"

namespace twinsift::removal {
namespace {

using platform::XdgDirs;

// Works out which folders a cleaning kind covers, how many bytes an item holds and which folder to
// show for a path; it only reads, and removes nothing. Failures become empty lists, zero sizes or
// skipped entries, so a caller cannot tell an unreadable item from an empty one. The one shared
// state is the volume source, kept under a mutex; the trash kind reads it through
// localVolumeMountPoints(), which otherwise asks the tray's volume list.
std::mutex g_sourceMutex;
FolderUtilities::LocalVolumeSource g_source;

// Folder part of a path the way the file browser's API drops a component:
// "/a/b.txt" -> "/a", "/a/b/" -> "/a", "/a" -> "/", "/" -> "/", "b" -> "".
std::string deletingLastComponent(std::string p) {
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  auto slash = p.rfind('/');
  if (slash == std::string::npos) return {};
  // Cutting at 0 would leave an empty string instead of the root.
  if (slash == 0) return "/";
  p.resize(slash);
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

// Takes over `dirFd` and closes it on every path. Only what lies inside is added, not the folders'
// own sizes: files of 100 and 50 bytes beside an empty folder give 150. Each level keeps its
// descriptor open until the levels below it are counted.
std::uint64_t sizeBelow(int dirFd) {
  DIR* d = ::fdopendir(dirFd);
  if (!d) {
    ::close(dirFd);
    return 0;
  }
  std::uint64_t total = 0;
  while (dirent* e = ::readdir(d)) {
    const char* n = e->d_name;
    if (n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0'))) continue;
    bool isDir = e->d_type == DT_DIR;
    // Some file systems leave the type unknown, so the entry is asked directly; anything but a
    // folder needs the call for its size anyway.
    if (e->d_type == DT_UNKNOWN || !isDir) {
      struct stat st;
      if (::fstatat(::dirfd(d), n, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      isDir = S_ISDIR(st.st_mode);
      if (!isDir) {
        total += static_cast<std::uint64_t>(st.st_size);
        continue;
      }
    }
    // If the folder has been replaced by a link since it was listed, the open fails and it adds
    // nothing.
    int sub = ::openat(::dirfd(d), n, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub >= 0) total += sizeBelow(sub);
  }
  ::closedir(d);
  return total;
}

void addTrashFolders(std::vector<std::string>& list) {
  const std::string homeTrash = XdgDirs::dataHome() + "/Trash";
  list.push_back(homeTrash);
  struct stat homeSt;
  // The data folder may not exist yet; the home folder then tells which volume the home trash
  // serves.
  bool haveHome = ::stat(XdgDirs::dataHome().c_str(), &homeSt) == 0 || ::stat(XdgDirs::home().c_str(), &homeSt) == 0;
  const std::string uid = std::to_string(::getuid());
  for (const std::string& mount : FolderUtilities::localVolumeMountPoints()) {
    struct stat st;
    if (::stat(mount.c_str(), &st) != 0) continue;
    if (haveHome && st.st_dev == homeSt.st_dev) continue;  // the home trash serves that volume
    // An empty prefix for "/" gives "/.Trash-1000" for user 1000, not a path with two slashes.
    const std::string top = mount == "/" ? "" : mount;
    list.push_back(top + "/.Trash-" + uid);
    // A shared $topdir/.Trash counts only when it is a sticky folder, not a link.
    struct stat shared;
    if (::lstat((top + "/.Trash").c_str(), &shared) == 0 && S_ISDIR(shared.st_mode) && (shared.st_mode & S_ISVTX))
      list.push_back(top + "/.Trash/" + uid);
  }
}

}  // namespace

std::vector<std::string> FolderUtilities::getFolderPath(int kind) {
  std::vector<std::string> list;
  list.reserve(10);
  switch (kind) {
    case 0:
      list.push_back("/var/cache");
      break;
    case 1:
      list.push_back(XdgDirs::cacheHome());
      break;
    case 2:
      list.push_back("/var/log");
      break;
    case 3:
      list.push_back(XdgDirs::stateHome() + "/log");
      list.push_back(XdgDirs::dataHome() + "/xorg");  // the rootless X server's logs
      break;
    case 4:
      addTrashFolders(list);
      break;
    case 5:
      if (auto d = XdgDirs::userDir("DOWNLOAD", "Downloads")) list.push_back(*d);
      break;
    default:
      break;
  }
  return list;
}

std::uint64_t FolderUtilities::sizeOfItemAtPath(const std::string& path) { return _sizeOfItemForFSRef(util::fsref(path)); }

std::uint64_t FolderUtilities::_sizeOfItemForFSRef(const util::FSRef& ref) {
  if (ref.empty()) return 0;
  struct stat st;
  // lstat() makes a link count with its own few bytes, never with the size of its target.
  if (::lstat(ref.path.c_str(), &st) != 0) return 0;
  if (!S_ISDIR(st.st_mode)) return static_cast<std::uint64_t>(st.st_size);
  int fd = ::open(ref.path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return 0;
  return sizeBelow(fd);
}

std::optional<std::string> FolderUtilities::pathForRef(const util::FSRef* ref) {
  // 4095 bytes is the longest Linux path once the closing NUL is left out.
  if (!ref || ref->empty() || ref->path.size() > 4095) return std::nullopt;
  return ref->path;
}

std::string FolderUtilities::getFolderFromFile(const std::string& path) {
  struct stat st;
  // stat() follows links, so a link to a folder is treated as a folder, while a dangling one leads
  // to the folder containing it.
  if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return deletingLastComponent(path);
  // A folder: show it, unless it is the root of a file system, which is shown
  // from the folder it is mounted on.
  struct stat up;
  if (::stat((path + "/..").c_str(), &up) != 0) return path;
  // At a mount point ".." lies on another device, so "/mnt/usb" is shown from "/mnt". At "/" it is
  // the same inode, and the last component drops to "/" again.
  bool fsRoot = up.st_dev != st.st_dev || up.st_ino == st.st_ino;
  return fsRoot ? deletingLastComponent(path) : path;
}

void FolderUtilities::setLocalVolumeSource(LocalVolumeSource source) {
  std::lock_guard lock(g_sourceMutex);
  g_source = std::move(source);
}

std::vector<std::string> FolderUtilities::localVolumeMountPoints() {
  LocalVolumeSource source;
  {
    // The source is copied under the lock and called after it is released, so a slow source blocks
    // nobody and one that sets a new source does not deadlock.
    std::lock_guard lock(g_sourceMutex);
    source = g_source;
  }
  if (source) return source();
  // The volume list of the tray, as the fast-clean targets see the machine.
  std::vector<std::string> out;
  menubar::VolumesInfo volumes;
  for (const auto& v : volumes.volsArray)
    if (v.volType == menubar::kVolumeLocal) out.push_back(v.volRootDir);
  return out;
}

}  // namespace twinsift::removal
