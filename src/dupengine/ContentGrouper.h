// SPDX-License-Identifier: GPL-3.0-or-later
// Groups candidate files by content on a pool of worker threads, with the
// same groups in the same order as taking each remaining file in turn as the
// reference would give. See dupengine/DupEngine.h.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dupengine/fileAttrbItem.h"

namespace twinsift::dup {

class FileReader;

class ContentGrouper {
 public:
  using Group = std::vector<uint32_t>;  // indices into the candidates

  // `progress` receives 0–100 while the grouping runs; `onFile` the path
  // a worker starts reading (called from the workers).
  ContentGrouper(const std::vector<FileItemPtr>& items, const std::atomic<bool>& stop,
                 std::atomic<uint64_t>& progress, std::function<void(const std::string&)> onFile,
                 unsigned workers = 0);

  // The groups in the order of their first file in `items`; each group is
  // [m1, ..., mk, R]: the later members in order, then the first (R). After
  // a stop: the groups whose first file comes before every file still
  // undecided. Sets md5_1k and md5 on the records it read.
  std::vector<Group> run();

  // The number of CPUs this process may run on.
  static unsigned defaultWorkers();
  // The threads reading at once when reads wait for the disk.
  static unsigned ioDepth();
  // Whether `waited` of `done` reads (or tasks) waiting for the disk make
  // the work disk-bound, a few stray ones on a warm run aside: at least 8,
  // and more than one in 16.
  static bool diskBound(size_t waited, size_t done) { return waited >= 8 && waited * 16 > done; }

  // The indices of `sizes` in ascending order of size, equal sizes in
  // ascending order of index (the walk order).
  static std::vector<uint32_t> sortedBySize(const std::vector<uint64_t>& sizes);

 private:
  struct Job;
  void credit(uint64_t units);
  bool confirm(Job& job);
  bool confirmLockstep(Job& job);
  bool confirmByCrc(Job& job);
  bool confirmInMemory(Job& job);
  uint64_t units(uint64_t bytes) const { return 1 + (bytes >> 20); }
  template <typename F>
  void ioFor(size_t count, unsigned workers, F&& f, size_t perTask = 1);
  void adopt(FileReader& file, uint32_t index);
  void forgetHandedOver();

  const std::vector<FileItemPtr>& m_items;
  const std::atomic<bool>& m_stop;
  std::atomic<uint64_t>& m_progress;
  std::function<void(const std::string&)> m_onFile;
  unsigned m_workers;

  std::atomic<uint64_t> m_done{0};
  std::atomic<bool> m_wide{false};  // a read waited for the disk: kIoDepth threads
  uint64_t m_total = 1;
  uint64_t m_cap = 0;
  // Files shorter than the head: their bytes as the head stage read them
  // (m_shortAt[i]: where candidate i's are in m_short, or -1).
  // (Not zeroed first: the workers that fill it touch its pages.)
  std::unique_ptr<unsigned char[]> m_short;
  std::vector<int64_t> m_shortAt;
  // Small files the head stage read cold, whole: the pages of each that
  // were not cached before, for the content stage's reader to drop (or
  // forgetHandedOver, for the files it never opens).
  std::vector<uint32_t> m_uncached;
};

}  // namespace twinsift::dup
