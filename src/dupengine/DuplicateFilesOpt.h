// SPDX-License-Identifier: GPL-3.0-or-later
// The object a front end holds for one duplicate search: options in, search
// on a worker thread, progress/current path/stop from another thread, and the
// result tree at the end. dupengine/DupEngine.h says how the search works.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "dupengine/AppAttrbItem.h"
#include "dupengine/ExclusionList.h"
#include "dupengine/SearchFolders.h"
#include "dupengine/IconProvider.h"
#include "dupengine/SimpleTreeNode.h"
#include "dupengine/fileAttrbItem.h"

namespace twinsift::dup {

class duplicateFind;

// The two search options, in this order. Nonzero = yes.
struct _SEARCH_OPTION {
  uint8_t bSearchHiddenFile = 1;       // list hidden files and folders too
  uint8_t bSearchSystemDirectory = 1;  // walk the system top-level folders when searching "/"
};

class DuplicateFilesOpt {
 public:
  DuplicateFilesOpt();
  // Destroy only after beginSearchAtPath has returned (stop, then join the worker).
  ~DuplicateFilesOpt();
  DuplicateFilesOpt(const DuplicateFilesOpt&) = delete;
  DuplicateFilesOpt& operator=(const DuplicateFilesOpt&) = delete;

  // Copies both option bytes. Both options are on after construction.
  void setSearchOption(const _SEARCH_OPTION* option);

  // Runs the whole search on the calling (worker) thread and returns when it
  // is over or stopped. One search per object: a second call only logs
  // "error need reinit". A path that is not an existing folder finds nothing.
  // Files strictly larger than `limitSize` bytes are candidates.
  void beginSearchAtPath(const std::string& path, uint64_t limitSize);
  // The same over several folders (duplicateFind::searchDuplicateFilesInFolders);
  // the files of reference folders come out with `reference` set.
  void beginSearchInFolders(const SearchFolders& folders, uint64_t limitSize);
  // What the walk never enters nor lists. Set before the search.
  void setExclusions(ExclusionList exclusions) { m_exclusions = std::move(exclusions); }

  // After beginSearchAtPath returned: why the search has nothing to show, as
  // an errno, 0 when it ran. ENOENT: the folder is not there, or was moved or
  // removed before the search ended; ENOTDIR: not a folder; any other: the
  // error of opening it (EACCES: it cannot be read).
  int searchError() const;
  // The folder searchError() is about ("" before a search).
  std::string errorPath() const;
  // After beginSearchAtPath returned: the number of candidates (non-empty
  // files and bundles) the walk found; 0 for a folder with nothing to compare.
  uint64_t candidateCount() const;
  // Runs on the searching thread once the folder has been walked, before
  // anything is compared. Set before beginSearchAtPath (tests).
  void setWalkedHook(std::function<void()> hook) { m_walkedHook = std::move(hook); }

  // Safe from any thread while the search runs.
  uint64_t getProgress() const;            // 0–100: walk 0, bundles 0–50, files 50–100
  std::string getCurrentSearchFile();      // the folder, bundle or file being worked on (a whole copy)
  void stopSearch();                       // the search ends at its next check

  // Main thread, after beginSearchAtPath returned: builds the result tree.
  // False (root untouched) when no search ran or nothing was found.
  bool getDuplicateFiles(std::shared_ptr<SimpleTreeNode>& root);

  // Icons for the tree (main thread). Without a provider nodes have no icon.
  void setIconProvider(std::shared_ptr<IconProvider> provider);

 private:
  mutable std::mutex m_mutex;  // guards m_findDuplicate's creation and m_CurrentSearchPath
  std::shared_ptr<duplicateFind> m_findDuplicate;
  std::vector<FileItemPtr> m_findArray;
  std::vector<size_t> m_findGroupSizes;  // group boundaries within m_findArray
  std::vector<std::vector<AppItemPtr>> m_findAppArray;
  uint64_t m_Index = 0;
  std::string m_CurrentSearchPath;
  bool m_bSearchHiddenFile = true;
  bool m_bSearchSystemDirectory = true;
  std::shared_ptr<IconProvider> m_iconProvider;
  std::function<void()> m_walkedHook;
  ExclusionList m_exclusions;
};

}  // namespace twinsift::dup
