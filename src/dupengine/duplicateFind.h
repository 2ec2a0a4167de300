// SPDX-License-Identifier: GPL-3.0-or-later
// The engine of one duplicate search: walk, bundle phase, grouping.
// See dupengine/DupEngine.h.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "dupengine/AppAttrbItem.h"
#include "dupengine/ExclusionList.h"
#include "dupengine/SearchFolders.h"
#include "dupengine/fileAttrbItem.h"

namespace twinsift::dup {

class getFileList;
class FindDuplicateApp;

// For a process that ends right after its one search (the command-line
// tool): what the search no longer needs is left to the process's exit
// instead of being freed one record at a time, and no memory is handed back
// to the kernel in between. Off unless set, before the search.
void setSearchEndsProcess(bool ends);
bool searchEndsProcess();

class duplicateFind {
 public:
  duplicateFind();
  ~duplicateFind();

  void setSearchOption(bool searchHiddenFile, bool searchSystemDirectory);
  // Runs the whole search on the calling thread; nothing happens unless
  // `path` is an existing folder.
  void searchDuplicateFileAtPath(const std::string& path, uint64_t limittedSize);
  // The same over several folders: each walked once (SearchFolders::walkRoots),
  // one after another, into one list of candidates, then compared together.
  // Nothing happens unless every folder to walk is an existing folder
  // (searchError() and errorPath() name the first that is not).
  void searchDuplicateFilesInFolders(const SearchFolders& folders, uint64_t limittedSize);
  // What the walk never enters nor lists. Set before the search.
  void setExclusions(ExclusionList exclusions) { m_exclusions = std::move(exclusions); }

  // After the search: why it found nothing to show, as an errno (0: it ran).
  // ENOENT: the folder is not there, or no longer at its path when the search
  // ended (moved or removed meanwhile); ENOTDIR: not a folder; otherwise
  // the error of opening it (EACCES: it cannot be read).
  int searchError() const { return m_searchError; }
  // The folder searchError() is about.
  const std::string& errorPath() const { return m_errorPath; }
  // After the search: how many candidates (files and bundles) the walk found.
  uint64_t candidateCount() const { return m_allFileCount + DirectoryArray.size(); }
  // Runs on the searching thread once the folder has been walked, before
  // the copies are compared (tests change the folder there). Set it before
  // the search.
  void setWalkedHook(std::function<void()> hook) { m_walkedHook = std::move(hook); }

  // Any thread.
  uint64_t getProgress();
  // The folder being listed, the bundle being compared or the file being
  // read; empty when there is none.
  std::string getCurrentSearchPath();
  void stopSearch();

  // Appends the duplicate records, each group's members one after another
  // (the group's first file in enumeration order comes last). `groupSizes`,
  // if given, receives the length of each group in the same order.
  bool getAllDuplicateFile(std::vector<FileItemPtr>& out, std::vector<size_t>* groupSizes = nullptr) const;
  // Appends the bundle groups (each with its first bundle last).
  bool getAllAppDuplicateDir(std::vector<std::vector<AppItemPtr>>& out) const;

  // The bundle phase over the bundle paths found by the walk.
  bool getDuplicateApp(const std::vector<std::string>& paths);

 private:
  bool _searchDuplicateFile();
  void setCurrent(const std::string& path);

  SearchFolders m_folders;
  std::vector<std::string> m_roots;  // the folders to walk
  ExclusionList m_exclusions;
  std::string m_errorPath;
  std::vector<FileItemPtr> m_allFileArray;
  std::vector<std::vector<AppItemPtr>> m_allAppArray;
  std::vector<FileItemPtr> m_newFileArray;
  std::vector<size_t> m_newGroupSizes;
  uint64_t m_allFileCount = 0;
  std::atomic<uint64_t> m_iProgress{0};
  std::atomic<uint64_t> m_iAppProgress{0};
  uint64_t m_limittedSize = 0;
  std::vector<std::string> DirectoryArray;
  std::shared_ptr<getFileList> m_fileList;            // guarded by m_mutex
  std::atomic<bool> m_Stop{false};
  int m_searchError = 0;
  std::function<void()> m_walkedHook;
  bool m_bSearchHiddenFile = false;
  bool m_bSearchSystemDirectory = false;
  std::shared_ptr<FindDuplicateApp> m_findDuplicateApp;  // guarded by m_mutex
  std::string m_CurrentSearchPath;                      // guarded by m_mutex

  mutable std::mutex m_mutex;
};

}  // namespace twinsift::dup
