// SPDX-License-Identifier: GPL-3.0-or-later
// The bundle phase: application bundles compared as whole folders.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "dupengine/AppAttrbItem.h"

namespace twinsift::dup {

class FindDuplicateApp {
 public:
  // Compares the bundles at `paths` and appends each group of identical
  // bundles (the matching ones in order, then the first) to `out`. Two
  // bundles are identical when the same relative paths hold the same
  // things: each path the same kind of entry in both, regular files with
  // equal bytes (size, head CRC, whole-file CRC, then byte for byte), links
  // with equal texts, folders (empty ones too) present in both, other items
  // (FIFOs, sockets, devices) of the same kind, never read. Nothing is
  // followed: every folder is entered and every file opened relative to the
  // folder above it with O_NOFOLLOW, so the depth of a tree is limited by
  // neither the stack, nor the length of a path, nor the descriptors.
  bool FindAppInArray(const std::vector<std::string>& paths, std::vector<std::vector<AppItemPtr>>& out);

  // Lists one bundle into `item` (its identity, entries and total); false if
  // it cannot be listed completely (the bundle then takes no part).
  bool getAllFilePathName(const std::string& path, AppAttrbItem& item);
  // The bundles of `items` whose total size equals `item`'s, in order.
  bool getSameSizeDirInArray(const std::vector<AppItemPtr>& items, const AppItemPtr& item,
                             std::vector<AppItemPtr>& out);
  bool CompareDir(const AppItemPtr& a, const AppItemPtr& b);
  // The group of `ref` among `items`: matches in order, then `ref`.
  bool getDuplicateAppDirInArray(const std::vector<AppItemPtr>& items, const AppItemPtr& ref,
                                 std::vector<AppItemPtr>& out);

  // Lists the bundle at the absolute `path` again, without following a link
  // in any component of it or below, and tells whether it still holds
  // exactly what `bundle` recorded: "" when it does (the same relative paths,
  // each entry and the bundle folder itself unchanged by ItemIdentity), or
  // the reason in words.
  static std::string changedSinceSearch(const AppAttrbItem& bundle, const std::string& path);

  // Any thread.
  uint32_t m_Progress() const { return m_progress; }
  void setM_StopSearch(bool stop) { m_stop = stop; }
  bool m_StopSearch() const { return m_stop; }
  std::string m_CurrentSearchFile() const;
  void setM_CurrentSearchFile(const std::string& path);

 private:
  bool InitInputAppDirectory(const std::vector<std::string>& paths);

  std::vector<AppItemPtr> m_AllAppItem;
  std::atomic<uint32_t> m_progress{0};
  uint64_t m_AppCount = 0;
  std::atomic<bool> m_stop{false};
  mutable std::mutex m_mutex;
  std::string m_currentSearchFile;
};

}  // namespace twinsift::dup
