// SPDX-License-Identifier: GPL-3.0-or-later
#include "dupengine/FindDuplicateApp.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "dupengine/PathText.h"
#include "dupengine/algorithm.h"

namespace twinsift::dup {

std::string FindDuplicateApp::m_CurrentSearchFile() const {
  std::lock_guard lock(m_mutex);
  return m_currentSearchFile;
}

void FindDuplicateApp::setM_CurrentSearchFile(const std::string& path) {
  std::lock_guard lock(m_mutex);
  m_currentSearchFile = path;
}

bool FindDuplicateApp::listInto(int dirFd, const std::string& folder, AppAttrbItem& item, uint64_t& total) {
  DIR* dir = fdopendir(dirFd);
  if (!dir) {
    ::close(dirFd);
    return false;
  }
  bool ok = true;
  while (dirent* e = readdir(dir)) {
    const char* name = e->d_name;
    if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
    std::string full = appendPathComponent(folder, name);
    struct stat lst;
    if (::fstatat(dirfd(dir), name, &lst, AT_SYMLINK_NOFOLLOW) != 0) continue;  // vanished
    if (S_ISDIR(lst.st_mode)) {
      int fd = ::openat(dirfd(dir), name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
      if (fd < 0 || !listInto(fd, full, item, total)) {
        ok = false;
        break;
      }
      continue;
    }
    // Links to folders count as folders (judged through the link); they are not followed.
    struct stat st;
    if (S_ISLNK(lst.st_mode) && ::fstatat(dirfd(dir), name, &st, 0) == 0 && S_ISDIR(st.st_mode)) continue;
    auto file = std::make_shared<fileAttrbItem>();
    file->filePathName = full;
    file->fileName = name;
    file->fileSize = static_cast<uint64_t>(lst.st_size);
    total += file->fileSize;
    item.AllFileInDirectory.push_back(std::move(file));
  }
  closedir(dir);
  return ok;
}

bool FindDuplicateApp::getAllFilePathName(const std::string& path, AppAttrbItem& item) {
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  uint64_t total = 0;
  if (!listInto(fd, withoutTrailingSlash(path), item, total)) return false;
  setM_CurrentSearchFile({});
  item.DirectorySize = total;
  return true;
}

bool FindDuplicateApp::InitInputAppDirectory(const std::vector<std::string>& paths) {
  for (const auto& p : paths) {
    auto item = std::make_shared<AppAttrbItem>();
    item->DirectoryPathName = p;
    item->DirectoryName = lastPathComponent(p);
    if (getAllFilePathName(p, *item)) m_AllAppItem.push_back(std::move(item));
  }
  return true;
}

bool FindDuplicateApp::getSameSizeDirInArray(const std::vector<AppItemPtr>& items, const AppItemPtr& item,
                                             std::vector<AppItemPtr>& out) {
  for (const auto& x : items) {
    if (x->DirectorySize == item->DirectorySize) out.push_back(x);
  }
  return true;
}

bool FindDuplicateApp::CompareDir(const AppItemPtr& a, const AppItemPtr& b) {
  if (!a || !b || a->AllFileInDirectory.size() != b->AllFileInDirectory.size()) return false;
  algorithm matcher;
  for (const auto& f : a->AllFileInDirectory) matcher.getMD5_1K(*f);
  for (const auto& f : b->AllFileInDirectory) matcher.getMD5_1K(*f);
  std::vector<FileItemPtr> work = b->AllFileInDirectory;
  for (const auto& fa : a->AllFileInDirectory) {
    auto match = work.end();
    for (auto it = work.begin(); it != work.end(); ++it) {
      const auto& fb = *it;
      if (fb->md5_1k != fa->md5_1k || fb->fileSize != fa->fileSize) continue;
      if (fa->md5 == 0) matcher.getMD5(*fa);
      if (fb->md5 == 0) matcher.getMD5(*fb);
      if (fa->md5 != fb->md5) continue;
      // Equal CRCs do not prove equal items: confirm byte for byte.
      if (!sameContents(fa->filePathName, fb->filePathName)) continue;
      match = it;
      break;
    }
    if (match == work.end()) return false;
    work.erase(match);
  }
  return true;
}

bool FindDuplicateApp::getDuplicateAppDirInArray(const std::vector<AppItemPtr>& items, const AppItemPtr& ref,
                                                 std::vector<AppItemPtr>& out) {
  std::vector<AppItemPtr> same;
  getSameSizeDirInArray(items, ref, same);
  for (const auto& x : same) {
    if (CompareDir(ref, x)) out.push_back(x);
  }
  if (!out.empty()) out.push_back(ref);
  return true;
}

bool FindDuplicateApp::FindAppInArray(const std::vector<std::string>& paths,
                                      std::vector<std::vector<AppItemPtr>>& out) {
  InitInputAppDirectory(paths);
  m_AppCount = paths.size();
  while (!m_AllAppItem.empty()) {
    if (m_stop) break;
    AppItemPtr ref = m_AllAppItem.front();
    setM_CurrentSearchFile(ref->DirectoryPathName);
    m_AllAppItem.erase(m_AllAppItem.begin());
    std::vector<AppItemPtr> group;
    getDuplicateAppDirInArray(m_AllAppItem, ref, group);
    if (!group.empty()) {
      std::erase_if(m_AllAppItem,
                    [&](const AppItemPtr& x) { return std::find(group.begin(), group.end(), x) != group.end(); });
      out.push_back(std::move(group));
    }
    m_progress = static_cast<uint32_t>((m_AppCount - m_AllAppItem.size()) * 100 / m_AppCount);
  }
  return true;
}

}  // namespace twinsift::dup
