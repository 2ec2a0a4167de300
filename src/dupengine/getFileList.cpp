// SPDX-License-Identifier: GPL-3.0-or-later
#include "dupengine/getFileList.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cinttypes>
#include <cstring>

#include "dupengine/DupLog.h"
#include "dupengine/PathText.h"

namespace twinsift::dup {
namespace {

bool isBundleName(std::string_view name) {
  std::string ext = pathExtension(name);
  return ext.size() == 3 && upperAscii(ext) == "APP";
}

// The outermost bundle among the components of `path`, or "".
std::string bundlePrefix(const std::string& path) {
  size_t pos = 0;
  while (pos < path.size()) {
    size_t slash = path.find('/', pos);
    size_t end = slash == std::string::npos ? path.size() : slash;
    if (end > pos && isBundleName(std::string_view(path).substr(pos, end - pos))) return path.substr(0, end);
    if (slash == std::string::npos) break;
    pos = slash + 1;
  }
  return {};
}

struct DirCloser {
  DIR* dir;
  ~DirCloser() {
    if (dir) closedir(dir);
  }
};

struct Name {
  std::string name;
  unsigned char type;
};

std::vector<Name> readNames(DIR* dir) {
  std::vector<Name> names;
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.' && (e->d_name[1] == 0 || (e->d_name[1] == '.' && e->d_name[2] == 0))) continue;
    names.push_back({e->d_name, e->d_type});
  }
  return names;
}

FileTime mtimeOf(const struct stat& st) {
  return FileTime(std::chrono::duration_cast<FileTime::duration>(std::chrono::seconds(st.st_mtim.tv_sec) +
                                                                 std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
}

}  // namespace

bool getFileList::IsHiddenFile(const std::string& path) {
  if (!path.empty() && path[0] == '.') return true;
  return path.find("/.") != std::string::npos;
}

bool getFileList::IsSystemDirectory(const std::string& path) {
  static const std::array<const char*, 6> kNames = {"LIBRARY", "DEVELOPER", "SYSTEM", "VOLUMES", "BIN", "SBIN"};
  std::string_view p(path);
  while (!p.empty() && p.front() == '/') p.remove_prefix(1);
  std::string first = upperAscii(p.substr(0, p.find('/')));
  for (const char* n : kNames) {
    if (first == n) return true;
  }
  return false;
}

std::string getFileList::m_CurrentPath() const {
  std::lock_guard lock(m_pathMutex);
  return m_currentPath;
}

void getFileList::setM_CurrentPath(const std::string& path) {
  std::lock_guard lock(m_pathMutex);
  m_currentPath = path;
}

bool getFileList::getListAtPath(const std::string& path, std::vector<FileItemPtr>& files,
                                std::vector<std::string>& bundles, uint64_t limit) {
  m_bStopSearch = false;
  m_files = &files;
  m_bundles = &bundles;
  m_bundleSet.clear();
  m_bundleSet.insert(bundles.begin(), bundles.end());
  m_visited.clear();
  m_limit = limit;
  bool ok = getDirectoryAtPath(withoutTrailingSlash(path));
  m_files = nullptr;
  m_bundles = nullptr;
  return ok;
}

bool getFileList::getDirectoryAtPath(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DirCloser dir{fd >= 0 ? fdopendir(fd) : nullptr};
  if (!dir.dir) {
    int e = errno;
    if (fd >= 0) ::close(fd);
    DUP_NOTE("get contents Of Directory At Path failed%s", std::strerror(e));
    return false;
  }
  struct stat self;
  if (::fstat(fd, &self) == 0) m_visited.insert({self.st_dev, self.st_ino});
  const std::vector<Name> names = readNames(dir.dir);

  // Every path below a hidden chosen folder is hidden; every path below a
  // chosen folder inside a bundle lies in that bundle.
  const bool allHidden = !m_bSearchHiddenFile && IsHiddenFile(folder);
  const std::string outerBundle = bundlePrefix(folder);
  const bool isRoot = folder == "/";

  for (const Name& n : names) {
    if (m_bStopSearch) break;
    std::string full = appendPathComponent(folder, n.name);
    struct stat st;
    if (::fstatat(fd, n.name.c_str(), &st, 0) != 0) {  // follows links: a link to a folder is walked
      DUP_NOTE("directory not exsts:%s", full.c_str());
      continue;
    }
    const bool hidden = allHidden || (!m_bSearchHiddenFile && n.name[0] == '.');
    const std::string bundle = !outerBundle.empty() ? outerBundle : isBundleName(n.name) ? full : std::string();
    if (S_ISDIR(st.st_mode)) {
      if (hidden) continue;
      if (!m_bSearchSystemDirectory && isRoot && IsSystemDirectory(full)) continue;
      struct stat folderStat;
      getSubpathsOfDirectoryAtPath(fd, n.name.c_str(), full, bundle, true, folderStat);
    } else {
      if (hidden) continue;
      filter(full, fd, n.name.c_str(), nullptr, false, bundle);
    }
  }
  return true;
}

bool getFileList::getSubpathsOfDirectoryAtPath(int parentFd, const char* name, const std::string& folder,
                                               const std::string& bundle, bool firstLevel,
                                               struct stat& folderStat) {
  if (m_bStopSearch) return false;
  setM_CurrentPath(folder);
  int fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | (firstLevel ? 0 : O_NOFOLLOW));
  DirCloser dir{fd >= 0 ? fdopendir(fd) : nullptr};
  if (!dir.dir) {
    int e = errno;
    if (fd >= 0) ::close(fd);
    DUP_NOTE("get contents Of Directory At Path failed%s", std::strerror(e));
    return false;
  }
  if (::fstat(fd, &folderStat) != 0) return false;
  // The same folder reached again (a link beside its target, a second
  // mount): its entries were met already under the first path.
  if (!m_visited.insert({folderStat.st_dev, folderStat.st_ino}).second) return false;

  const std::vector<Name> names = readNames(dir.dir);
  for (const Name& n : names) {
    if (m_bStopSearch) break;
    std::string full = appendPathComponent(folder, n.name);
    struct stat st;
    bool haveStat = false;
    unsigned char type = n.type;
    if (type == DT_UNKNOWN) {
      if (::fstatat(fd, n.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // vanished
      haveStat = true;
      type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_REG;
    }
    if (type == DT_LNK) continue;  // links below the first level are never followed
    const bool hidden = !m_bSearchHiddenFile && n.name[0] == '.';
    if (hidden) continue;  // nothing at or below a hidden entry is listed
    const std::string childBundle = !bundle.empty() ? bundle : isBundleName(n.name) ? full : std::string();
    if (type == DT_DIR) {
      struct stat childStat;
      if (getSubpathsOfDirectoryAtPath(fd, n.name.c_str(), full, childBundle, false, childStat)) {
        filter(full, fd, n.name.c_str(), &childStat, true, childBundle);
      }
    } else {
      filter(full, fd, n.name.c_str(), haveStat ? &st : nullptr, false, childBundle);
    }
  }
  return true;
}

bool getFileList::getAppDirectory(const std::string& bundle, int dirFd, const char* name, const struct stat* known) {
  if (bundle.empty()) return false;
  if (m_bundleSet.count(bundle)) return true;
  struct stat st;
  uint64_t size = 0;
  if (known) {
    size = static_cast<uint64_t>(known->st_size);
  } else if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
    size = static_cast<uint64_t>(st.st_size);
  }
  if (size > m_limit) {
    m_bundleSet.insert(bundle);
    m_bundles->push_back(bundle);
  }
  return true;
}

void getFileList::filter(const std::string& path, int dirFd, const char* name, const struct stat* known,
                         bool isFolder, const std::string& bundle) {
  if (getAppDirectory(bundle, dirFd, name, known)) return;
  if (isFolder) return;
  struct stat st;
  if (!known) {
    if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return;  // unreadable attributes: size 0
    known = &st;
  }
  uint64_t size = static_cast<uint64_t>(known->st_size);
  if (size <= m_limit) return;
  DUP_DEBUG("file:%s filesize:%" PRIu64, path.c_str(), size);
  auto item = std::make_shared<fileAttrbItem>();
  item->fileSize = size;
  item->filePathName = path;
  item->fileName = lastPathComponent(path);
  item->ModificationDate = mtimeOf(*known);
  m_files->push_back(std::move(item));
}

}  // namespace twinsift::dup
