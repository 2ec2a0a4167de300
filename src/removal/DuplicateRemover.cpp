// SPDX-License-Identifier: GPL-3.0-or-later
#include "removal/DuplicateRemover.h"

#include <sys/stat.h>

#include <map>

#include "removal/CopyReplacer.h"
#include "removal/FolderStack.h"
#include "removal/OvAuthorization.h"
#include "removal/Trash.h"

namespace twinsift::removal {
namespace {

// Why the entry of `c` is not what the search saw, "" when it still is.
std::string changed(const DuplicateRemover::Copy& c, bool ignoreCtime = false) {
  int err = 0;
  ItemIdentity now = TreeRemover::identityAt(c.where(), &err);
  // An unknown identity means the entry could not be examined; err separates a changed folder on
  // the path from a missing entry.
  if (!now.known) {
    if (err == ELOOP) return "a folder of its path has become a link";
    if (err == ENOTDIR) return "a folder of its path is no longer a folder";
    return "it is gone";
  }
  ItemIdentity seen = c.identity;
  if (ignoreCtime) seen.ctimeNs = now.ctimeNs;
  if (const char* why = seen.differenceTo(now)) return why;
  // The optional content check runs only after the identity has matched, and its text, if not
  // empty, becomes the reason.
  if (c.contentsChanged) return c.contentsChanged(c.where());
  return {};
}

// The number of names the entry at `path` has (1 when unknown).
nlink_t linkCount(const std::string& path) {
  auto [dir, name] = splitPath(path);
  Fd parent;
  EntryStat st;
  if (openFolderPath(dir, parent) != 0 || statEntry(parent.get(), name.c_str(), st) != 0) return 1;
  // A folder's link count can include its subfolders' ".." entries, which are not further names of
  // it, so folders count as 1.
  return S_ISDIR(st.st.st_mode) ? 1 : st.st.st_nlink;
}

}  // namespace

// An empty result means the copy may go. The checks run from the copy itself to the kept one;
// without a kept one, the copy's own checks decide.
std::string DuplicateRemover::whyKeep(const Copy& copy, const Copy* kept, bool keptMayBeLinked) {
  if (copy.reference) return "it is in a reference folder";
  if (std::string why = changed(copy); !why.empty()) return "changed since the search: " + why;
  if (!kept) return {};
  if (std::string why = changed(*kept, keptMayBeLinked); !why.empty())
    return "the copy to keep changed since the search (" + why + "): " + kept->path;
  // Two names of one file are not two copies, and removing one would free no space.
  if (copy.identity.sameFile(kept->identity)) return "the same file as the copy to keep: " + kept->path;
  return {};
}

RemovalOutcome DuplicateRemover::removeCopy(const Copy& copy, const Copy* kept, const Remover& remover,
                                            RemovalMode mode) {
  // In these modes an earlier copy of the group may just have been linked to the kept file, moving
  // its status time, so that change is tolerated.
  const bool replaces = mode == RemovalMode::HardLink || mode == RemovalMode::Clone;
  if (std::string why = whyKeep(copy, kept, replaces); !why.empty()) return RemovalOutcome::skipped(why);
  switch (mode) {
    case RemovalMode::Trash: return Trash::moveToTrash(copy.where(), copy.identity);
    case RemovalMode::HardLink:
    case RemovalMode::Clone:
      // Replacing needs a kept file to share data with, while Trash and Delete also work without
      // one.
      if (!kept) return RemovalOutcome::skipped("every copy was chosen: none is kept to replace it with");
      if (copy.identity.isFolder() || kept->identity.isFolder())
        return RemovalOutcome::skipped("only files are replaced, not folders");
      return mode == RemovalMode::HardLink
                 ? CopyReplacer::replaceWithLink(copy.where(), copy.identity, kept->where(), kept->identity)
                 : CopyReplacer::replaceWithClone(copy.where(), copy.identity, kept->where(), kept->identity);
    case RemovalMode::Delete: break;
  }
  // Other names of the file keep its data.
  const bool lastName = linkCount(copy.where()) == 1;
  // An empty remover selects the default removal; removeCopies() relies on this.
  RemovalOutcome r = remover ? remover(copy.where(), copy.identity)
                             : OvAuthorization::synFastRemovePath(copy.where(), copy.identity);
  // A copy of 5 MB with a second hard link reports 0, because the other name still holds the data.
  if (r.removed()) r.freed = lastName ? copy.size : 0;
  return r;
}

bool DuplicateRemover::clonesSupported(const std::vector<Copy>& copies) {
  std::map<uint64_t, bool> volumes;
  for (const Copy& c : copies) {
    auto [it, fresh] = volumes.try_emplace(c.identity.dev, false);
    // The first copy on a device triggers the probe, made in that copy's folder, and later copies
    // there reuse the answer. Ten copies on two devices need at most two probes.
    if (fresh) it->second = CopyReplacer::clonesSupportedAt(splitPath(c.where()).first);
    if (!it->second) return false;
  }
  // With no copies nothing was probed, so the answer is false.
  return !copies.empty();
}

std::vector<DuplicateRemover::Result> DuplicateRemover::removeCopies(const std::vector<Group>& groups,
                                                                     const std::function<void(const Result&)>& report,
                                                                     RemovalMode mode) {
  std::vector<Result> results;
  for (const Group& g : groups) {
    if (g.size() < 2) continue;
    // The last entry of a group is the one kept: of three, 0 and 1 are processed and 2 stays.
    for (size_t i = 0; i + 1 < g.size(); ++i) {
      // The kept file is checked anew for each copy, and a skipped or failed copy does not stop
      // the rest; its outcome is recorded like the others.
      results.push_back({g[i].path, removeCopy(g[i], &g.back(), {}, mode)});
      if (report) report(results.back());
    }
  }
  return results;
}

}  // namespace twinsift::removal
