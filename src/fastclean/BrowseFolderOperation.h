// SPDX-License-Identifier: GPL-3.0-or-later
// The fast-clean scan: walks each target folder with the rules of its target
// (CleanTargets.h) and lists what the deletion will remove, with the bytes
// that frees.
//
// It posts "ScanSingleFolder" before each folder, then "ScanOperationFinish"
// with the totals, or "FastCleanCanceled" (once) when it is cancelled; the
// totals of a cancelled scan are dropped. The folders are walked relative to
// their descriptors, never through a link, never into another mount, at any
// depth with a bounded number of descriptors (FolderStack). A folder that
// cannot be read because it is gone or may not be read adds nothing; any
// other failure to read one is logged and listed in the plan's problems.
//
// Per item it writes one debug line (the path between two lines of 55 "="),
// letting the log's thread catch up every 4096 lines, so that a large cache
// never floods the journal ahead of the other lines.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fastclean/CleanPlan.h"
#include "fastclean/OpenFiles.h"
#include "fastclean/CleanOperation.h"
#include "util/FSRef.h"

namespace twinsift::fastclean {

struct OpenedRoot;

class BrowseFolderOperation : public CleanOperation {
 public:
  explicit BrowseFolderOperation(std::vector<CleanRoot> rootPath);

  void main() override;

  // Measures one folder: logs "It will get size of directory: <path>",
  // opens it and walks it. The bytes its items free; adds the items to
  // `*filesNum`.
  uint64_t sizeOfItemAtPath(const CleanRoot& root, uint64_t* filesNum);

  // The path of a reference; nullopt for none, an empty one or one longer
  // than 4095 bytes.
  static std::optional<std::string> pathForRef(const util::FSRef* ref);

  const std::vector<CleanRoot>& folders() const { return folderPathArr; }
  // What the scan found, whole once "ScanOperationFinish" has been posted;
  // read it after that (on the thread that handled it, or after the queue
  // has finished).
  std::shared_ptr<const CleanPlan> plan() const { return m_plan; }

 private:
  // The walk below an opened root, index `rootIndex` of the plan.
  uint64_t _sizeOfItemForFSRef(OpenedRoot& root, uint32_t rootIndex, uint64_t* filesCount);
  void logItem(const std::string& path);

  std::vector<CleanRoot> folderPathArr;
  std::shared_ptr<CleanPlan> m_plan;
  OpenFiles m_open;
};

}  // namespace twinsift::fastclean
