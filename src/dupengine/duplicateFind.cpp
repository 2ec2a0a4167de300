// SPDX-License-Identifier: GPL-3.0-or-later
#include "dupengine/duplicateFind.h"

#include <malloc.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <thread>
#include <unordered_map>

#include "dupengine/ContentGrouper.h"
#include "dupengine/DupLog.h"
#include "dupengine/FindDuplicateApp.h"
#include "dupengine/getFileList.h"

namespace twinsift::dup {

namespace {
std::atomic<bool> g_searchEndsProcess{false};
}  // namespace

void setSearchEndsProcess(bool ends) { g_searchEndsProcess = ends; }
bool searchEndsProcess() { return g_searchEndsProcess; }

// Runs one search on the calling thread: walk the folders into a list of files and bundles,
// compare the bundles, then group the files by content. Other threads may meanwhile ask for
// progress or stop it; they reach the current walker or bundle comparer through pointers published
// under the mutex. The results are read without a lock, so they are fetched after the search.
// Results, errors and the stop flag are not reset, so an object serves one search.
duplicateFind::duplicateFind() = default;
duplicateFind::~duplicateFind() = default;

void duplicateFind::setSearchOption(bool hidden, bool system) {
  m_bSearchHiddenFile = hidden;
  m_bSearchSystemDirectory = system;
}

void duplicateFind::searchDuplicateFileAtPath(const std::string& path, uint64_t limit) {
  searchDuplicateFilesInFolders(SearchFolders({{path, false}}), limit);
}

void duplicateFind::searchDuplicateFilesInFolders(const SearchFolders& folders, uint64_t limit) {
  m_folders = folders;
  m_roots = folders.walkRoots();
  std::vector<struct stat> before(m_roots.size());
  for (size_t i = 0; i < m_roots.size(); ++i) {
    struct stat& st = before[i];
    // Gives stat's own error, 0 for a folder, or ENOTDIR for anything else that exists. One bad
    // folder ends the search before any is walked.
    const int error = ::stat(m_roots[i].c_str(), &st) != 0 ? errno : S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    if (error) {
      m_searchError = error;
      m_errorPath = m_roots[i];
      return;
    }
  }
  if (m_roots.empty()) return;
  m_limittedSize = limit;
  bool result = _searchDuplicateFile();
  DUP_NOTE("findDuplicate result:%d", result ? 1 : 0);
  // What was found is only worth showing while the folders are where they
  // were chosen: moved or removed during the search, their paths lead nowhere.
  for (size_t i = 0; i < m_roots.size() && m_searchError == 0 && !m_Stop; ++i) {
    struct stat now;
    const std::string& path = m_roots[i];
    // Device and inode are compared as well as the path, so a new folder created under the old
    // name also counts as gone.
    if (::stat(path.c_str(), &now) != 0 || now.st_dev != before[i].st_dev || now.st_ino != before[i].st_ino) {
      DUP_NOTE("the folder is gone since the search began:%s", path.c_str());
      m_searchError = ENOENT;
      m_errorPath = path;
    }
  }
}

bool duplicateFind::_searchDuplicateFile() {
  auto list = std::make_shared<getFileList>();
  list->m_bSearchHiddenFile = m_bSearchHiddenFile;
  list->m_bSearchSystemDirectory = m_bSearchSystemDirectory;
  {
    std::lock_guard lock(m_mutex);
    m_fileList = list;
  }
  list->m_exclusions = &m_exclusions;
  bool ok = true;
  std::unordered_map<std::string, std::string> bundleRemovalPaths;  // by bundle path, where it differs
  for (const std::string& root : m_roots) {
    if (m_exclusions.excludesPath(root)) continue;
    const size_t bundlesBefore = DirectoryArray.size();
    ok = list->getListAtPath(root, m_allFileArray, DirectoryArray, m_limittedSize);
    if (!ok) {
      m_searchError = list->rootError();
      m_errorPath = root;
      break;
    }
    for (size_t i = bundlesBefore; i < DirectoryArray.size(); ++i)
      if (std::string real = list->removalPathOf(DirectoryArray[i]); !real.empty())
        bundleRemovalPaths.emplace(DirectoryArray[i], std::move(real));
    if (m_Stop) break;
  }
  if (m_folders.hasReference())
    for (auto& item : m_allFileArray) item->reference = m_folders.isReference(item->filePathName, item->removalPath);
  m_allFileCount = m_allFileArray.size();
  if (ok && m_walkedHook) m_walkedHook();
  // One log line per candidate, written beside the bundles and the grouping
  // (the log is slower than the walk). The record list stays unchanged
  // until this thread is done; it is joined on every way out.
  std::jthread log([this] { getFileList::logCandidates(m_allFileArray, m_Stop); });
  {
    std::lock_guard lock(m_mutex);
    m_fileList = nullptr;
  }
  // The bundles are compared beside the files (they share no record, and a
  // cold disk answers more reads the more are in flight); joined on every
  // way out, before the records it reads go.
  auto compareBundles = [&] {
    getDuplicateApp(DirectoryArray);
    for (auto& group : m_allAppArray)
      for (auto& bundle : group) {
        auto real = bundleRemovalPaths.find(bundle->DirectoryPathName);
        bundle->removalPath = real == bundleRemovalPaths.end() ? std::string() : real->second;
        bundle->reference = m_folders.isReference(bundle->DirectoryPathName, bundle->removalPath);
      }
  };
  std::jthread bundles;
  if (DirectoryArray.empty())
    m_iAppProgress = 100;
  else if (ok && !m_Stop && m_allFileArray.size() >= 2)
    bundles = std::jthread(compareBundles);
  else
    compareBundles();
  if (!ok) return false;
  if (m_Stop) return true;
  if (m_allFileArray.empty()) return false;

  ContentGrouper grouper(m_allFileArray, m_Stop, m_iProgress, [this](const std::string& p) { setCurrent(p); });
  for (const auto& group : grouper.run()) {
    for (uint32_t i : group) m_newFileArray.push_back(m_allFileArray[i]);
    m_newGroupSizes.push_back(group.size());
  }
  if (bundles.joinable()) bundles.join();
  log.join();
  if (searchEndsProcess()) return true;
  m_allFileArray.clear();
  m_allFileArray.shrink_to_fit();
  malloc_trim(0);  // the pool's arenas and the records of files in no group
  return true;
}

uint64_t duplicateFind::getProgress() {
  {
    std::lock_guard lock(m_mutex);
    if (m_findDuplicateApp) m_iAppProgress = m_findDuplicateApp->m_Progress();
  }
  // The bundle phase and the grouping weigh the same: bundles at 100 and files at 40 give 70.
  return (m_iAppProgress + m_iProgress) / 2;
}

std::string duplicateFind::getCurrentSearchPath() {
  std::lock_guard lock(m_mutex);
  // The comparer is asked first because the walker stays published during the bundle phase and
  // would still name a folder it walked.
  if (m_findDuplicateApp) return m_findDuplicateApp->m_CurrentSearchFile();
  if (m_fileList) return m_fileList->m_CurrentPath();
  return m_CurrentSearchPath;
}

// Called by the workers for the progress line: skipped while the lock is
// held elsewhere, rather than have them wait for one another.
void duplicateFind::setCurrent(const std::string& path) {
  if (std::unique_lock lock(m_mutex, std::try_to_lock); lock) m_CurrentSearchPath = path;
}

void duplicateFind::stopSearch() {
  std::lock_guard lock(m_mutex);
  if (m_fileList) m_fileList->stopSearch();
  if (m_findDuplicateApp) m_findDuplicateApp->setM_StopSearch(true);
  // This flag outlasts both helpers: it ends the loop over the folders, the candidate log and the
  // grouping.
  m_Stop = true;
}

bool duplicateFind::getAllDuplicateFile(std::vector<FileItemPtr>& out, std::vector<size_t>* sizes) const {
  out.insert(out.end(), m_newFileArray.begin(), m_newFileArray.end());
  if (sizes) sizes->insert(sizes->end(), m_newGroupSizes.begin(), m_newGroupSizes.end());
  return true;
}

bool duplicateFind::getAllAppDuplicateDir(std::vector<std::vector<AppItemPtr>>& out) const {
  out.insert(out.end(), m_allAppArray.begin(), m_allAppArray.end());
  return true;
}

bool duplicateFind::getDuplicateApp(const std::vector<std::string>& paths) {
  auto comparer = std::make_shared<FindDuplicateApp>();
  {
    std::lock_guard lock(m_mutex);
    m_findDuplicateApp = comparer;
  }
  // Runs without the mutex, so that progress queries and a stop get through during a long
  // comparison.
  comparer->FindAppInArray(paths, m_allAppArray);
  m_iAppProgress = comparer->m_Progress();
  {
    std::lock_guard lock(m_mutex);
    m_findDuplicateApp = nullptr;
  }
  // Set after the comparer is withdrawn: until then getProgress() may overwrite the value with the
  // comparer's own.
  m_iAppProgress = 100;
  return true;
}

}  // namespace twinsift::dup
