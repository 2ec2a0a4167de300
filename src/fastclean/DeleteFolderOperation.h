// SPDX-License-Identifier: GPL-3.0-or-later
// The fast-clean deletion: removes what a scan (BrowseFolderOperation) found,
// root by root, and reports each item.
//
// - Every item goes through the core's removal (TreeRemover): opened one
//   component at a time without following links, checked to be what the scan
//   saw, never outside its file system; folders the user owns get the owner's
//   rights for their removal, nothing else changes mode. A folder whose whole
//   contents go is removed as one piece; when it changed since the scan, or
//   something below it is now held open, its items go one by one and it goes
//   after them if it is empty then.
// - Items the user may not remove are retried through the administrator
//   session when it is open (OvAuthorization::removeItemAtPath); otherwise
//   they stay.
// - A target folder that is not the folder the scan saw, and the system
//   caches while dpkg or apt holds its lock, are left alone. A file held open
//   now stays.
//
// It posts "BeginFastClean", then "DeleteFileSuccess" or "DeleteFileFailed"
// for every item (the bytes its removal freed, or the bytes it holds, with
// the reason), then "FastCleanFinish"; or "FastCleanCanceled" (once) when it is
// cancelled, after which nothing more is removed. The summary counts what
// was removed and what stayed; items that vanished by themselves meanwhile
// count as neither.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "fastclean/CleanPlan.h"
#include "fastclean/OpenFiles.h"
#include "fastclean/CleanOperation.h"
#include "removal/TreeRemover.h"

namespace twinsift::fastclean {

class DeleteFolderOperation : public CleanOperation {
 public:
  explicit DeleteFolderOperation(std::shared_ptr<const CleanPlan> path);

  void main() override;

  // The pass with the user's own rights over the items of one root; true
  // when nothing was left for the second pass.
  bool cleanDeletableFolder(uint32_t root);
  // The second pass: what the first could not remove for want of rights,
  // through the administrator session when it is open; else it stays.
  bool cleanUndeletableFolder(uint32_t root);
  // Privileged removal of one item through the open session.
  static removal::RemovalOutcome removeItemAtPath(const std::string& path, const removal::ItemIdentity& expected);
  // Posts "DeleteFileFailed" for the item and counts it as stayed.
  void notifyDeleteFailed(size_t item, const std::string& reason);

  // What went and what stayed; whole once "FastCleanFinish" was posted.
  CleanSummary summary() const;
  // Items dealt with so far, out of the plan's.
  uint64_t itemsDone() const { return m_done.load(); }
  // Percent of the items dealt with; 100 when there is none.
  double progressVal() const;

  const std::vector<CleanPlan::Root>& folders() const { return m_plan->roots; }

 private:
  struct Deferred {
    size_t item;
    removal::RemovalOutcome own;
  };
  void removeUnit(size_t i);
  void removeOneByOne(size_t folder);
  void removeIfEmpty(size_t folder);
  // Counts a unit (with everything below it) after `outcome`.
  void settle(size_t i, const removal::RemovalOutcome& outcome);
  void removed(size_t item);
  void leaveRoot(uint32_t root, const std::string& reason);
  bool heldOpen(size_t first, size_t last) const;

  std::shared_ptr<const CleanPlan> m_plan;
  OpenFiles m_open;
  bool m_sessionOpen = false;
  std::vector<Deferred> m_deferred;
  std::vector<size_t> m_thenEmpty;
  std::atomic<uint64_t> m_done{0};
  mutable std::mutex m_summaryMutex;
  CleanSummary m_summary;
};

}  // namespace twinsift::fastclean
