// SPDX-License-Identifier: GPL-3.0-or-later
#include "removal/FolderUtilities.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>

#include "platform/XdgDirs.h"

namespace twinsift::removal {
namespace {

using platform::XdgDirs;

std::mutex g_sourceMutex;
FolderUtilities::LocalVolumeSource g_source;

// Folder part of a path the way the file browser's API drops a component:
// "/a/b.txt" -> "/a", "/a/b/" -> "/a", "/a" -> "/", "/" -> "/", "b" -> "".
std::string deletingLastComponent(std::string p) {
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  auto slash = p.rfind('/');
  if (slash == std::string::npos) return {};
  if (slash == 0) return "/";
  p.resize(slash);
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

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
    if (e->d_type == DT_UNKNOWN || !isDir) {
      struct stat st;
      if (::fstatat(::dirfd(d), n, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      isDir = S_ISDIR(st.st_mode);
      if (!isDir) {
        total += static_cast<std::uint64_t>(st.st_size);
        continue;
      }
    }
    int sub = ::openat(::dirfd(d), n, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub >= 0) total += sizeBelow(sub);
  }
  ::closedir(d);
  return total;
}

std::string unescapeMount(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 3 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1]))) {
      out += static_cast<char>(std::strtol(s.substr(i + 1, 3).c_str(), nullptr, 8));
      i += 3;
    } else {
      out += s[i];
    }
  }
  return out;
}

std::string readSmall(const std::string& path) {
  std::ifstream in(path);
  std::string s;
  std::getline(in, s);
  return s;
}

// Whether the block device MAJ:MIN is an internal disk (not a loop image, an
// optical drive, or a disk on an external or removable bus).
bool isInternalDisk(const std::string& majMin) {
  const std::string sys = "/sys/dev/block/" + majMin;
  char* real = ::realpath(sys.c_str(), nullptr);
  if (!real) return false;
  std::string dev(real);
  std::free(real);
  std::string disk = ::access((dev + "/partition").c_str(), F_OK) == 0 ? deletingLastComponent(dev) : dev;
  std::string name = disk.substr(disk.rfind('/') + 1);
  if (::access((disk + "/loop").c_str(), F_OK) == 0 || name.rfind("sr", 0) == 0) return false;
  for (const char* bus : {"/usb", "/firewire", "/thunderbolt"})
    if (dev.find(bus) != std::string::npos) return false;
  if (readSmall(disk + "/removable") == "1") return false;
  return true;
}

std::vector<std::string> mountinfoLocalVolumes() {
  std::vector<std::string> out;
  std::set<std::string> seen;
  std::ifstream in("/proc/self/mountinfo");
  for (std::string line; std::getline(in, line);) {
    std::istringstream ls(line);
    std::string id, parent, majMin, root, mountPoint, opts, field;
    ls >> id >> parent >> majMin >> root >> mountPoint >> opts;
    while (ls >> field && field != "-") {
    }
    std::string fsType, source;
    ls >> fsType >> source;
    if (root != "/" || source.rfind("/dev/", 0) != 0 || majMin.rfind("0:", 0) == 0) continue;
    if (!seen.insert(majMin).second) continue;
    std::string mp = unescapeMount(mountPoint);
    if (mp.rfind("/boot", 0) == 0 || mp.rfind("/snap/", 0) == 0 || mp.find("/.") != std::string::npos) continue;
    if (!isInternalDisk(majMin)) continue;
    out.push_back(mp);
  }
  return out;
}

void addTrashFolders(std::vector<std::string>& list) {
  const std::string homeTrash = XdgDirs::dataHome() + "/Trash";
  list.push_back(homeTrash);
  struct stat homeSt;
  bool haveHome = ::stat(XdgDirs::dataHome().c_str(), &homeSt) == 0 || ::stat(XdgDirs::home().c_str(), &homeSt) == 0;
  const std::string uid = std::to_string(::getuid());
  for (const std::string& mount : FolderUtilities::localVolumeMountPoints()) {
    struct stat st;
    if (::stat(mount.c_str(), &st) != 0) continue;
    if (haveHome && st.st_dev == homeSt.st_dev) continue;  // the home trash serves that volume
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
  if (::lstat(ref.path.c_str(), &st) != 0) return 0;
  if (!S_ISDIR(st.st_mode)) return static_cast<std::uint64_t>(st.st_size);
  int fd = ::open(ref.path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return 0;
  return sizeBelow(fd);
}

std::optional<std::string> FolderUtilities::pathForRef(const util::FSRef* ref) {
  if (!ref || ref->empty() || ref->path.size() > 4095) return std::nullopt;
  return ref->path;
}

std::string FolderUtilities::getFolderFromFile(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return deletingLastComponent(path);
  // A folder: show it, unless it is the root of a file system, which is shown
  // from the folder it is mounted on.
  struct stat up;
  if (::stat((path + "/..").c_str(), &up) != 0) return path;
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
    std::lock_guard lock(g_sourceMutex);
    source = g_source;
  }
  return source ? source() : mountinfoLocalVolumes();
}

}  // namespace twinsift::removal
