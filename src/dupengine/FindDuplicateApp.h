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
  // bundles (the matching ones in order, then the first) to `out`. Bundles
  // are identical when they hold the same number of items, the same total
  // size and a one-to-one pairing of items with equal size, head CRC,
  // whole-file CRC and bytes. Names inside the bundles are not compared.
  bool FindAppInArray(const std::vector<std::string>& paths, std::vector<std::vector<AppItemPtr>>& out);

  // Fills one bundle's item list and total; false if it cannot be listed
  // completely (the bundle then takes no part).
  bool getAllFilePathName(const std::string& path, AppAttrbItem& item);
  // The bundles of `items` whose total size equals `item`'s, in order.
  bool getSameSizeDirInArray(const std::vector<AppItemPtr>& items, const AppItemPtr& item,
                             std::vector<AppItemPtr>& out);
  bool CompareDir(const AppItemPtr& a, const AppItemPtr& b);
  // The group of `ref` among `items`: matches in order, then `ref`.
  bool getDuplicateAppDirInArray(const std::vector<AppItemPtr>& items, const AppItemPtr& ref,
                                 std::vector<AppItemPtr>& out);

  // Any thread.
  uint32_t m_Progress() const { return m_progress; }
  void setM_StopSearch(bool stop) { m_stop = stop; }
  bool m_StopSearch() const { return m_stop; }
  std::string m_CurrentSearchFile() const;
  void setM_CurrentSearchFile(const std::string& path);

 private:
  bool InitInputAppDirectory(const std::vector<std::string>& paths);
  bool listInto(int dirFd, const std::string& folder, AppAttrbItem& item, uint64_t& total);

  std::vector<AppItemPtr> m_AllAppItem;
  std::atomic<uint32_t> m_progress{0};
  uint64_t m_AppCount = 0;
  std::atomic<bool> m_stop{false};
  mutable std::mutex m_mutex;
  std::string m_currentSearchFile;
};

}  // namespace twinsift::dup
