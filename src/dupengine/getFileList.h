// SPDX-License-Identifier: GPL-3.0-or-later
// The walk of one duplicate search: lists the chosen folder's tree and
// returns the candidate files (in walk order) and the application bundles met.
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "dupengine/ExclusionList.h"
#include "dupengine/fileAttrbItem.h"
#include "platform/FileSystems.h"

namespace twinsift::dup {

class getFileList {
 public:
  getFileList() = default;

  // YES: hidden files and folders are listed too.
  bool m_bSearchHiddenFile = false;
  // YES: the system top-level folders are walked when the chosen folder is "/".
  bool m_bSearchSystemDirectory = false;
  // The folder whose top-level system folders that concerns: "/" (tests name
  // a fixture that stands for it).
  std::string m_systemRoot = "/";
  // Entries never entered nor listed (not owned; none when null).
  const ExclusionList* m_exclusions = nullptr;

  // Walks `path`. Candidates: every non-folder entry outside bundles whose
  // size (not following a final link) is strictly above `limit`, in walk
  // order: entries in the order the file system lists them, each folder's
  // files in place. Links directly inside `path` are followed, deeper links
  // never. Bundle paths (a component named *.app in any letter case, the
  // outermost one) are appended once, when an item inside is above the limit.
  // A folder reached a second time (same device and inode, e.g. through a
  // link beside its target or a second mount) is not listed again: each
  // directory entry is met once, under the path met first in walk order.
  // The folders are listed on a pool of threads; the candidates are then
  // put together on the calling thread in walk order.
  // Returns false only if `path` itself cannot be listed (rootError() says
  // why); true also when stopped. Called again with the same `files` (a
  // search of several folders), a file met under an earlier folder stays one
  // candidate and the new path becomes one of its other names.
  bool getListAtPath(const std::string& path, std::vector<FileItemPtr>& files,
                     std::vector<std::string>& bundles, uint64_t limit);

  // Where the entry shown at `shown` (a path below the chosen folder) is for
  // a removal, as this walk resolved it: through the real path of the chosen
  // folder and of the first-level links it followed. "" when that is `shown`
  // itself. Valid after getListAtPath().
  std::string removalPathOf(const std::string& shown) const;

  // The errno of the chosen folder's open when getListAtPath() could not
  // list it; 0 otherwise.
  int rootError() const { return m_rootError; }

  // The diagnostic line of every candidate ("file:... filesize:..."), at
  // debug priority, paced to the log's speed; ends early on `stop`. The
  // search runs it on a thread of its own beside the grouping.
  static void logCandidates(const std::vector<FileItemPtr>& files, const std::atomic<bool>& stop);

  // True if any component of `path` begins with ".".
  static bool IsHiddenFile(const std::string& path);
  // True if the first component after "/" is a system top-level folder:
  // usr, etc, var, boot, bin, sbin, lib*, run, snap, srv, opt, or a folder of
  // mounted volumes: media, mnt.
  static bool IsSystemDirectory(const std::string& path);

  // Any thread: the walk ends at its next check (before each folder and entry).
  void stopSearch() { m_bStopSearch = true; }
  // Tests: every task of the walk counts as one that waited for the disk,
  // so that the walk widens to the threads of a cold search after 8 tasks.
  static void everyTaskWaitsForTesting(bool waits);
  // Whether the last walk went on with more threads than CPUs.
  bool widened() const { return m_widened; }

  // Any thread: the folder most recently entered (a whole copy).
  std::string m_CurrentPath() const;
  void setM_CurrentPath(const std::string& path);

 private:
  struct Listing;
  struct Task;
  void listFolder(const Task& task);
  void statEntries(Listing& node, int dfd, size_t from, size_t to);
  void listFirstLevel(DIR* dir, const std::string& folder, Listing& root);
  struct Found;
  struct Piece;
  void flatten(Listing& node, const std::string& folder, const std::string& bundle, bool firstLevel,
               Found* into = nullptr);
  void flattenEntry(Listing& node, size_t entry, const std::string& folder, const std::string& bundle,
                    bool firstLevel, Found* into);
  void flattenInPieces(Listing& root, const std::string& bundle);
  static size_t weigh(Listing& node);
  void cut(Listing& node, const std::string& folder, const std::string& bundle, bool firstLevel, size_t limit,
           std::vector<Piece>& pieces);
  // `once`: the file can be met under no other path (one link, below the
  // first level, no first-level link to a file). With `into`, the candidate
  // and the bundle go there, to be joined later.
  void filter(const std::string& path, const removal::ItemIdentity& id, bool isFolder, const std::string& bundle,
              bool once = false, Found* into = nullptr);
  FileItemPtr makeItem(const std::string& path, const removal::ItemIdentity& id) const;
  void take(FileItemPtr item, bool once);
  void join(Found& part);
  bool getAppDirectory(const std::string& bundle, uint64_t size);
  void schedule(std::vector<Task>& tasks);  // queued together, then cleared

  std::atomic<bool> m_bStopSearch{false};
  bool m_widened = false;
  int m_rootError = 0;
  mutable std::mutex m_pathMutex;
  std::string m_currentPath;

  // State of the running walk.
  std::vector<FileItemPtr>* m_files = nullptr;
  std::vector<std::string>* m_bundles = nullptr;
  std::unordered_set<std::string> m_bundleSet;
  uint64_t m_limit = 0;
  std::string m_root;
  // The chosen folder's real path when it differs, and the real path of
  // each first-level link followed, by its name.
  platform::PseudoFileSystems m_pseudo;
  std::string m_realRoot;
  std::unordered_map<std::string, std::string> m_realFirstLevel;
  struct DevInoHash {
    size_t operator()(const std::pair<uint64_t, uint64_t>& d) const noexcept {
      return std::hash<uint64_t>()(d.second * 1000003u ^ d.first);
    }
  };
  std::unordered_map<std::pair<uint64_t, uint64_t>, size_t, DevInoHash> m_seenFiles;  // -> index in *m_files
  bool m_fileLinkFirstLevel = false;  // a link to a file directly inside the chosen folder
  bool m_mayMeetAgain = false;        // an earlier folder of the same search was walked into the list
  struct Pool;
  Pool* m_pool = nullptr;
};

}  // namespace twinsift::dup
