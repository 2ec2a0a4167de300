// SPDX-License-Identifier: GPL-3.0-or-later
#include "removal/DuplicateRemover.h"

#include "removal/OvAuthorization.h"

namespace twinsift::removal {
namespace {

// Why the entry of `c` is not what the search saw, "" when it still is.
std::string changed(const DuplicateRemover::Copy& c) {
  int err = 0;
  ItemIdentity now = TreeRemover::identityAt(c.where(), &err);
  if (!now.known) {
    if (err == ELOOP) return "a folder of its path has become a link";
    if (err == ENOTDIR) return "a folder of its path is no longer a folder";
    return "it is gone";
  }
  if (const char* why = c.identity.differenceTo(now)) return why;
  if (c.contentsChanged) return c.contentsChanged(c.where());
  return {};
}

}  // namespace

std::string DuplicateRemover::whyKeep(const Copy& copy, const Copy* kept) {
  if (copy.reference) return "it is in a reference folder";
  if (std::string why = changed(copy); !why.empty()) return "changed since the search: " + why;
  if (!kept) return {};
  if (std::string why = changed(*kept); !why.empty())
    return "the copy to keep changed since the search (" + why + "): " + kept->path;
  if (copy.identity.sameFile(kept->identity)) return "the same file as the copy to keep: " + kept->path;
  return {};
}

RemovalOutcome DuplicateRemover::removeCopy(const Copy& copy, const Copy* kept, const Remover& remover) {
  if (std::string why = whyKeep(copy, kept); !why.empty()) return RemovalOutcome::skipped(why);
  return remover ? remover(copy.where(), copy.identity) : OvAuthorization::synFastRemovePath(copy.where(), copy.identity);
}

std::vector<DuplicateRemover::Result> DuplicateRemover::removeCopies(const std::vector<Group>& groups,
                                                                     const std::function<void(const Result&)>& report) {
  std::vector<Result> results;
  for (const Group& g : groups) {
    if (g.size() < 2) continue;
    for (size_t i = 0; i + 1 < g.size(); ++i) {
      results.push_back({g[i].path, removeCopy(g[i], &g.back())});
      if (report) report(results.back());
    }
  }
  return results;
}

}  // namespace twinsift::removal
