// SPDX-License-Identifier: GPL-3.0-or-later
#include "fastclean/DeleteFolderOperation.h"

#include <sys/stat.h>

#include <cerrno>

#include "fastclean/FastCleanNotifications.h"
#include "platform/NotificationCenter.h"
#include "platform/SystemLog.h"
#include "removal/FolderStack.h"
#include "removal/OvAuthorization.h"

namespace twinsift::fastclean {
namespace {

using platform::NotificationCenter;
using platform::SystemLog;
using removal::ItemIdentity;
using removal::OvAuthorization;
using removal::RemovalOutcome;
using removal::TreeRemover;
using Status = RemovalOutcome::Status;

// Carries out a scanned plan root by root. Each root is opened again and compared with what the
// scan saw; its units are then removed with the user's own rights, refused ones are retried
// through the administrator session, and folders that had to be taken apart go last if they are
// empty. Items are addressed by their index in the plan, where a folder comes after everything
// below it, from its `first` up to itself, and the loops depend on that. The removal state belongs
// to the running operation, while the summary is behind a mutex and the progress counter is atomic
// so they can be read meanwhile.
bool wantsRights(const RemovalOutcome& r) {
  return (r.status == Status::NotRemoved || r.status == Status::PartlyRemoved) &&
         (r.error == EACCES || r.error == EPERM);
}

// What the item must still be. Removing one name of a file with several
// changes the file's times: its other names need only be the same file.
ItemIdentity expected(const CleanItem& item) {
  return item.linkCount > 1 ? item.identity.withoutTimes() : item.identity;
}

// Compares identity, not mere existence: a different file now under the same name counts as gone.
bool stillThere(const CleanItem& item) { return TreeRemover::identityAt(item.path).sameFile(item.identity); }

}  // namespace

// A null plan becomes an empty one, so the other methods use m_plan unchecked.
DeleteFolderOperation::DeleteFolderOperation(std::shared_ptr<const CleanPlan> path) : m_plan(std::move(path)) {
  if (!m_plan) m_plan = std::make_shared<CleanPlan>();
}

// Returns a copy made under the lock, so counts, bytes and names belong to the same moment.
CleanSummary DeleteFolderOperation::summary() const {
  std::lock_guard lock(m_summaryMutex);
  return m_summary;
}

// An empty plan returns early, which avoids dividing by zero; 3 items done of 8 give 37.5.
double DeleteFolderOperation::progressVal() const {
  const uint64_t total = m_plan->items.size();
  if (total == 0) return 100.0;
  return 100.0 * static_cast<double>(std::min<uint64_t>(m_done.load(), total)) / static_cast<double>(total);
}

// Each return on cancellation skips kFastCleanFinish, so that notification means that every root
// was gone through.
void DeleteFolderOperation::main() {
  NotificationCenter::defaultCenter().post(notes::kBeginFastClean);
  if (cancelled()) return;
  // Taken once, as heldOpen consults it for every unit of every root.
  m_open = OpenFiles::snapshot();
  // Read once for the whole run: removeUnit and the second pass must agree on whether a retry will
  // follow.
  m_sessionOpen = OvAuthorization::shareOvAuthorization().isValid();
  for (uint32_t r = 0; r < m_plan->roots.size(); ++r) {
    if (cancelled()) return;
    const CleanPlan::Root& root = m_plan->roots[r];
    if (root.path.empty()) continue;  // the scan took nothing there
    // Still the folder the scan walked?
    OpenedRoot now;
    std::string why;
    if (openRoot(root.root, now, &why) != 0 || !ItemIdentity::of(now.st).sameFile(root.identity)) {
      // An empty `why` means that the folder opened well but is not the one recorded by the scan.
      leaveRoot(r, why.empty() ? "its folder is not the one the scan saw" : "its folder " + why);
      continue;
    }
    // Not null here: openRoot has already refused a kind without a target.
    const CleanTarget* target = CleanTargets::targetOfKind(root.root.kind);
    // Asked again for each root just before its removal, since a package manager may have started
    // after the scan.
    if (target->packageLocks && CleanTargets::packageManagerBusy()) {
      leaveRoot(r, "the package manager is running");
      continue;
    }
    // Both lists belong to one root. A leftover deferred item would start a needless second pass,
    // and a leftover folder would be handled and counted twice.
    m_deferred.clear();
    m_thenEmpty.clear();
    const uint64_t stayedBefore = summary().stayedCount;
    if (!cleanDeletableFolder(r)) cleanUndeletableFolder(r);
    // Runs after both passes, because a folder may be emptied only by the second. Inner folders
    // stand before outer ones in the list, so a parent is looked at once its children are gone.
    for (size_t folder : m_thenEmpty) {
      if (cancelled()) return;
      removeIfEmpty(folder);
    }
    if (cancelled()) return;
    if (summary().stayedCount != stayedBefore)
      platform::NSLog("Clean deletable folder failed: %s", root.path.c_str());
  }
  SystemLog::flush();
  NotificationCenter::defaultCenter().post(notes::kFastCleanFinish);
}

// Starts only from the items marked as units; what lies below a unit is dealt with through it.
// False also comes back on cancellation, and the second pass then stops at its own check.
bool DeleteFolderOperation::cleanDeletableFolder(uint32_t root) {
  const auto& items = m_plan->items;
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].root != root || !items[i].unit) continue;
    if (cancelled()) return false;
    removeUnit(i);
  }
  return m_deferred.empty();
}

bool DeleteFolderOperation::cleanUndeletableFolder(uint32_t root) {
  for (const Deferred& d : m_deferred) {
    if (cancelled()) return false;
    const CleanItem& item = m_plan->items[d.item];
    if (item.root != root) continue;
    // Without a session nothing is tried again: the first attempt's outcome is settled with the
    // cause added to its reason.
    if (!m_sessionOpen) {
      RemovalOutcome own = d.own;
      own.reason += " (the administrator session is not open)";
      settle(d.item, own);
      continue;
    }
    // Our own attempt may have changed a folder's entries and times, never
    // its device and inode.
    RemovalOutcome r = removeItemAtPath(item.path, item.isFolder() ? item.identity.withoutTimes() : expected(item));
    // The two attempts are reported as one. If the first removed part of a folder and the session
    // then removed nothing, the result is still partly removed.
    if (!r.removed() && d.own.status == Status::PartlyRemoved && r.status == Status::NotRemoved)
      r.status = Status::PartlyRemoved;
    settle(d.item, r);
  }
  return true;
}

RemovalOutcome DeleteFolderOperation::removeItemAtPath(const std::string& path, const ItemIdentity& expected) {
  return OvAuthorization::removeItemAtPath(path, expected);
}

// Both ends are included, so a folder is checked with everything below it. Matching device and
// inode also catches a file that is open under another of its hard links.
bool DeleteFolderOperation::heldOpen(size_t first, size_t last) const {
  for (size_t k = first; k <= last; ++k) {
    const CleanItem& item = m_plan->items[k];
    if (item.identity.type == S_IFREG && m_open.contains(item.identity.dev, item.identity.ino)) return true;
  }
  return false;
}

// A unit ends in one of three ways: settled, deferred for the session, or split into its children,
// which come back through here.
void DeleteFolderOperation::removeUnit(size_t i) {
  const CleanItem& item = m_plan->items[i];
  // One open file keeps a folder from going whole, but only the branch leading to it is split.
  // With a/b/open.log held and a/c free, a/c goes in one piece, open.log is reported, and b and a
  // stay because they are not empty.
  if (heldOpen(item.first, i)) {
    if (item.isFolder()) {
      removeOneByOne(i);
    } else {
      notifyDeleteFailed(i, "it is held open");
    }
    return;
  }
  TreeRemover::Options options;
  options.grantOwnerRights = true;
  // With the session open, a folder that cannot leave its own folder goes
  // to the session whole instead of being emptied in vain.
  options.requireUnlinkable = m_sessionOpen && item.isFolder();
  RemovalOutcome own = TreeRemover::removeItem(item.path, expected(item), options);
  if (item.isFolder() && own.status == Status::Skipped && stillThere(item)) {
    // Changed since the scan: what the scan saw of it, one by one.
    removeOneByOne(i);
    return;
  }
  // Nothing is counted yet; the second pass settles the item, so it is counted once.
  if (wantsRights(own)) {
    m_deferred.push_back({i, std::move(own)});
    return;
  }
  settle(i, own);
}

void DeleteFolderOperation::removeOneByOne(size_t folder) {
  const auto& items = m_plan->items;
  // Only direct children are handed on, as removeUnit covers what is below them. For a folder at
  // index 7 with first 3 and depth 2, items 3 to 6 are looked at and those of depth 3 are removed.
  const uint32_t depth = items[folder].depth + 1;
  for (size_t k = items[folder].first; k < folder; ++k) {
    if (cancelled()) return;
    if (items[k].depth == depth) removeUnit(k);
  }
  // Added after the children, which puts inner folders ahead of outer ones. The folder itself is
  // counted only in removeIfEmpty.
  m_thenEmpty.push_back(folder);
}

void DeleteFolderOperation::removeIfEmpty(size_t folder) {
  const CleanItem& item = m_plan->items[folder];
  removal::Fd fd;
  struct stat st;
  if (removal::openFolderPath(item.path, fd) != 0 || ::fstat(fd.get(), &st) != 0 ||
      !ItemIdentity::of(st).sameFile(item.identity)) {
    ++m_done;  // gone meanwhile, or another folder is in its place
    return;
  }
  // Taken before the listing: an entry added after it changes the folder's
  // times, and the removal then leaves it alone.
  const ItemIdentity now = ItemIdentity::of(st);
  std::vector<std::string> names;
  // A folder that cannot be listed is treated like one that still holds something.
  if (removal::listFolder(fd.get(), names) != 0 || !names.empty()) {
    notifyDeleteFailed(folder, "something in it stays");
    return;
  }
  fd.reset();
  // Expects the identity just read, not the scan's, because removing the children has changed the
  // folder's times.
  RemovalOutcome r = TreeRemover::removeItem(item.path, now, {});
  if (wantsRights(r) && m_sessionOpen) r = removeItemAtPath(item.path, now);
  if (r.removed()) {
    removed(folder);
  } else if (stillThere(item)) {
    notifyDeleteFailed(folder, r.reason);
  } else {
    removed(folder);
  }
}

// Turns one outcome into a result for each item of the unit, from its first descendant to itself,
// so that counts and notifications are per item even when a folder went in one piece.
void DeleteFolderOperation::settle(size_t i, const RemovalOutcome& outcome) {
  const auto& items = m_plan->items;
  const CleanItem& item = items[i];
  if (outcome.removed()) {
    for (size_t k = item.first; k <= i; ++k) removed(k);
    return;
  }
  // What of it is still there stayed; the rest went.
  for (size_t k = item.first; k <= i; ++k) {
    if (!stillThere(items[k])) {
      // A single file that was skipped and is no longer there was not removed here, so it only
      // moves the progress on.
      if (outcome.status == Status::Skipped && k == i && !item.isFolder()) {
        ++m_done;  // gone by itself
      } else {
        removed(k);
      }
      continue;
    }
    std::string why = outcome.reason;
    if (outcome.status == Status::Skipped) why = "changed since the scan: " + why;
    notifyDeleteFailed(k, why);
  }
}

void DeleteFolderOperation::removed(size_t i) {
  const CleanItem& item = m_plan->items[i];
  {
    // The lock ends before the notification is posted, so an observer may call summary() without a
    // deadlock.
    std::lock_guard lock(m_summaryMutex);
    ++m_summary.removedCount;
    m_summary.removedBytes += item.bytes;
  }
  ++m_done;
  NotificationCenter::defaultCenter().post(notes::kDeleteFileSuccess, {},
                                           {{notes::kFilePath, item.path}, {notes::kFileSize, item.bytes}});
}

void DeleteFolderOperation::notifyDeleteFailed(size_t i, const std::string& reason) {
  const CleanItem& item = m_plan->items[i];
  {
    std::lock_guard lock(m_summaryMutex);
    ++m_summary.stayedCount;
    m_summary.stayedBytes += item.bytes;
    // Only the list of names is capped; the count and the bytes above include every item that
    // stayed.
    if (m_summary.stayed.size() < CleanSummary::kMaxNamed) m_summary.stayed.push_back({item.path, reason});
  }
  ++m_done;
  debugLine("Delete file failed: " + item.path);
  NotificationCenter::defaultCenter().post(
      notes::kDeleteFileFailed, {},
      {{notes::kFilePath, item.path}, {notes::kFileSize, item.bytes}, {notes::kReason, reason}});
}

// Reports every item of the root as stayed, which lets the progress still reach 100 when a root is
// left out.
void DeleteFolderOperation::leaveRoot(uint32_t root, const std::string& reason) {
  platform::NSLog("Fast clean leaves %s alone: %s", m_plan->roots[root].root.path.c_str(), reason.c_str());
  for (size_t i = 0; i < m_plan->items.size(); ++i) {
    if (cancelled()) return;
    if (m_plan->items[i].root == root) notifyDeleteFailed(i, reason);
  }
}

}  // namespace twinsift::fastclean
