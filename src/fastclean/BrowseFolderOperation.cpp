// SPDX-License-Identifier: GPL-3.0-or-later
#include "fastclean/BrowseFolderOperation.h"

#include <cerrno>
#include <cstring>
#include <map>

#include "fastclean/FastCleanNotifications.h"
#include "platform/NotificationCenter.h"
#include "platform/SystemLog.h"
#include "removal/FolderStack.h"
#include "removal/FolderUtilities.h"

namespace twinsift::fastclean {
namespace {

using platform::NotificationCenter;
using platform::Priority;
using platform::SystemLog;
using removal::EntryStat;

constexpr const char* kSeparator = "=======================================================";

// Failures that say only that there is nothing (more) to read.
bool quietFailure(int err) { return err == ENOENT || err == EACCES || err == EPERM; }

// A folder being walked.
struct Frame {
  std::vector<std::string> names;
  size_t next = 0;
  bool take = false;     // it goes, with everything below it, once nothing below stays
  bool complete = true;  // everything below it goes
  size_t first = 0;      // its first item
  // Cuts the path back on leaving: entering "a/b" from "a" stores 1, and resizing to 1 gives "a"
  // again.
  size_t relLength = 0;  // the relative path's length above it
  std::vector<size_t> children;  // its items directly inside
};

}  // namespace

BrowseFolderOperation::BrowseFolderOperation(std::vector<CleanRoot> rootPath)
    : folderPathArr(std::move(rootPath)), m_plan(std::make_shared<CleanPlan>()) {}

std::optional<std::string> BrowseFolderOperation::pathForRef(const util::FSRef* ref) {
  return removal::FolderUtilities::pathForRef(ref);
}

void BrowseFolderOperation::logItem(const std::string& path) {
  debugLine(std::string(kSeparator) + "\n" + path + "\n" + kSeparator);
}

void BrowseFolderOperation::main() {
  if (cancelled()) return;
  // Taken once for all roots, before the first walk, which looks up regular files in it by device
  // and inode.
  m_open = OpenFiles::snapshot();
  uint64_t totalBytes = 0, totalItems = 0;
  for (const CleanRoot& root : folderPathArr) {
    if (cancelled()) return;
    NotificationCenter::defaultCenter().post(notes::kScanSingleFolder, {},
                                             {{notes::kFolderPath, root.path}});
    uint64_t items = 0;
    totalBytes += sizeOfItemAtPath(root, &items);
    totalItems += items;
    // A cancelled walk returns the bytes it had so far; this test keeps such a partial sum, even
    // from the last root, out of the finish notification.
    if (cancelled()) return;
  }

  // A file with several names frees its blocks only if every name goes.
  std::map<std::pair<uint64_t, uint64_t>, std::vector<size_t>> linked;
  for (size_t i = 0; i < m_plan->items.size(); ++i) {
    CleanItem& item = m_plan->items[i];
    if (!item.isFolder() && item.bytes != 0 && item.linkCount > 1)
      linked[{item.identity.dev, item.identity.ino}].push_back(i);
  }
  // Each name was counted with the full allocation. With 3 links of 8192 bytes and all 3 listed,
  // the first two drop to 0 and the total falls from 24576 to 8192; with only 2 listed, both drop
  // to 0, because the remaining name keeps the blocks.
  for (const auto& [id, names] : linked) {
    const bool all = names.size() >= m_plan->items[names.front()].linkCount;
    for (size_t k = 0; k < names.size(); ++k) {
      CleanItem& item = m_plan->items[names[k]];
      if (!all || k + 1 < names.size()) {
        totalBytes -= item.bytes;
        item.bytes = 0;
      }
    }
  }
  // The plan gets its totals before the post, since a handler may read the plan as soon as it is
  // notified.
  m_plan->totalBytes = totalBytes;
  m_plan->fileCount = totalItems;
  SystemLog::flush();
  NotificationCenter::defaultCenter().post(notes::kScanOperationFinish, {},
                                           {{notes::kFolderSize, totalBytes}, {notes::kFileCount, totalItems}});
}

// Adds exactly one entry to the plan's roots on every path, so the index taken before the push
// stays right for the items. An entry whose path is left empty was not walked: it could not be
// opened, repeats an earlier folder, or was held back by the package manager.
uint64_t BrowseFolderOperation::sizeOfItemAtPath(const CleanRoot& root, uint64_t* filesNum) {
  platform::NSLog("It will get size of directory: %s", root.path.c_str());
  CleanPlan::Root entry{root, {}, {}};
  const uint32_t index = static_cast<uint32_t>(m_plan->roots.size());
  OpenedRoot opened;
  std::string why;
  const int err = openRoot(root, opened, &why);
  if (err != 0) {
    if (err != ENOENT) {
      platform::NSLog("Fast clean leaves %s alone: %s", root.path.c_str(), why.c_str());
      // Differs from the walk below: EPERM is listed as a problem here, while EACCES is only
      // logged.
      if (!quietFailure(err) || err == EPERM) m_plan->problems.push_back(root.path + ": " + why);
    }
    m_plan->roots.push_back(std::move(entry));
    return 0;
  }
  entry.identity = removal::ItemIdentity::of(opened.st);
  // Compared by identity rather than by path, so two spellings of one folder do not list and count
  // its items twice.
  for (const auto& earlier : m_plan->roots) {
    if (earlier.identity.sameFile(entry.identity)) {  // the same folder twice
      m_plan->roots.push_back(std::move(entry));
      return 0;
    }
  }
  const CleanTarget* target = CleanTargets::targetOfKind(root.kind);
  if (target->packageLocks && CleanTargets::packageManagerBusy()) {
    platform::NSLog("Fast clean leaves %s alone while the package manager runs", root.path.c_str());
    m_plan->problems.push_back(root.path + ": left alone while the package manager runs");
    m_plan->roots.push_back(std::move(entry));
    return 0;
  }
  entry.path = opened.path;
  // Stored before the walk, which reads the target's kind back from the plan through the index.
  m_plan->roots.push_back(std::move(entry));
  return _sizeOfItemForFSRef(opened, index, filesNum);
}

// Walks depth first without recursion: `frames` and `stack` grow and shrink together, one level
// per open folder. A folder is judged after its contents, so its item follows theirs. In a taken
// folder c holding x and then d/y, the items are x, d/y, d, c and only c is a unit. If y is held
// open, neither d nor c may go, and x becomes a unit by itself.
uint64_t BrowseFolderOperation::_sizeOfItemForFSRef(OpenedRoot& root, uint32_t rootIndex, uint64_t* filesCount) {
  const CleanTarget& target = *CleanTargets::targetOfKind(m_plan->roots[rootIndex].root.kind);
  std::vector<CleanItem>& items = m_plan->items;
  // Empty for "/", so that joining gives "/x" and not "//x".
  const std::string base = root.path == "/" ? "" : root.path;
  auto problem = [&](const std::string& rel, int err) {
    const std::string path = rel.empty() ? root.path : base + "/" + rel;
    SystemLog::format(Priority::Warning, "Fast clean cannot read %s: %s", path.c_str(), std::strerror(err));
    m_plan->problems.push_back(path + ": " + std::strerror(err));
  };

  EntryStat rootSeen;
  if (int err = removal::statEntry(root.fd.get(), "", rootSeen); err != 0) {
    problem({}, err);
    return 0;
  }
  removal::FolderStack stack(std::move(root.fd), rootSeen.st);
  std::vector<Frame> frames(1);
  // The root's `take` stays false: its direct entries are put to the target's rules, and the root
  // itself never becomes an item.
  frames[0].first = items.size();
  if (int err = removal::listFolder(stack.top(), frames[0].names); err != 0) {
    if (!quietFailure(err)) problem({}, err);
    return 0;
  }

  uint64_t bytes = 0;
  std::string rel;  // of the top folder, below the root
  while (!frames.empty()) {
    Frame& f = frames.back();
    if (f.next < f.names.size()) {
      if (cancelled()) return bytes;
      const std::string& name = f.names[f.next++];
      const std::string childRel = rel.empty() ? name : rel + "/" + name;
      EntryStat seen;
      if (int err = removal::statEntry(stack.top(), name.c_str(), seen); err != 0) {
        // An entry that vanished since the listing does not stop its folder from going; one that
        // cannot be examined may still be there, so the folder has to stay.
        if (err != ENOENT) {
          if (!quietFailure(err)) problem(childRel, err);
          f.complete = false;
        }
        continue;
      }
      const mode_t type = seen.st.st_mode & S_IFMT;
      const bool isFolder = type == S_IFDIR;
      // Inside a taken folder the rules are not asked again; everything below inherits the
      // decision.
      const CleanAction action = f.take ? CleanAction::Take : target.decide(childRel, isFolder);
      if (action == CleanAction::Keep) {
        f.complete = false;
        continue;
      }
      if (isFolder) {
        // The mount point stays, and through `complete` so does every folder above it.
        if (removal::otherMount(rootSeen, seen)) {
          f.complete = false;
          continue;
        }
        if (int err = stack.push(name, seen.st); err != 0) {
          if (err != ENOENT) {
            if (!quietFailure(err)) problem(childRel, err);
            f.complete = false;
          }
          continue;
        }
        Frame sub;
        sub.take = action == CleanAction::Take;
        sub.first = items.size();
        sub.relLength = rel.size();
        // The frame is pushed even when listing fails, because the stack has already gone down a
        // level and both must be popped together. Being incomplete, the folder stays.
        if (int err = removal::listFolder(stack.top(), sub.names); err != 0) {
          if (!quietFailure(err)) problem(childRel, err);
          sub.complete = false;
        }
        rel = childRel;
        frames.push_back(std::move(sub));  // `f` is not used past this point
        continue;
      }
      const bool fileOrLink = type == S_IFREG || type == S_IFLNK;
      // A folder that is neither kept nor taken is still walked, but a file needs an explicit
      // Take.
      if (!fileOrLink || action != CleanAction::Take ||
          (type == S_IFREG && m_open.contains(seen.st.st_dev, seen.st.st_ino))) {
        f.complete = false;  // a socket, FIFO or device; a file held open
        continue;
      }
      CleanItem item;
      item.path = base + "/" + childRel;
      item.identity = removal::ItemIdentity::of(seen.st);
      item.size = static_cast<uint64_t>(seen.st.st_size);
      item.allocated = static_cast<uint64_t>(seen.st.st_blocks) * 512;
      // Provisional: main() lowers it for files with several links once all roots have been
      // walked.
      item.bytes = item.allocated;
      item.linkCount = static_cast<uint64_t>(seen.st.st_nlink);
      item.depth = static_cast<uint32_t>(frames.size());
      item.root = rootIndex;
      item.first = items.size();
      bytes += item.bytes;
      ++*filesCount;
      logItem(item.path);
      f.children.push_back(items.size());
      items.push_back(std::move(item));
      continue;
    }

    // Everything in the top folder has been seen.
    Frame done = std::move(f);
    frames.pop_back();
    if (frames.empty()) {
      // The root stays, so whatever goes directly inside it has to be removed piece by piece.
      for (size_t c : done.children) items[c].unit = true;
      break;
    }
    Frame& parent = frames.back();
    // Built while the folder is still on top of the stack, as its identity comes from topStat().
    // Its frame is already popped, so frames.size() gives 1 for a folder directly in the root, as
    // it does for files. Its bytes stay 0, yet it adds to the item count.
    if (done.take && done.complete && target.removesFolders()) {
      CleanItem item;
      item.path = base + "/" + rel;
      item.identity = removal::ItemIdentity::of(stack.topStat());
      item.size = static_cast<uint64_t>(stack.topStat().st_size);
      item.depth = static_cast<uint32_t>(frames.size());
      item.root = rootIndex;
      item.first = done.first;
      ++*filesCount;
      logItem(item.path);
      parent.children.push_back(items.size());
      items.push_back(std::move(item));
    } else {
      // This folder stays, so its items no longer go along with it and become units; the parent
      // then cannot go either.
      for (size_t c : done.children) items[c].unit = true;
      parent.complete = false;
    }
    rel.resize(done.relLength);
    if (int err = stack.pop(); err != 0) {
      // A folder above was moved away meanwhile: what is left of this root
      // cannot be reached safely.
      problem(rel, err);
      // These folders will never be finished, so none of them gets an item; what was already found
      // in them must be marked here or it would belong to no unit.
      for (Frame& rest : frames)
        for (size_t c : rest.children) items[c].unit = true;
      break;
    }
  }
  return bytes;
}

}  // namespace twinsift::fastclean
