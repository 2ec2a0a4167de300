// SPDX-License-Identifier: GPL-3.0-or-later
#include "removal/DuplicateRemover.h"

#include <sys/stat.h>

#include "removal/OvAuthorization.h"

namespace twinsift::removal {

std::vector<std::string> DuplicateRemover::selectedCopies(const std::vector<Group>& groups) {
  std::vector<std::string> out;
  for (const Group& g : groups)
    for (size_t i = 0; i + 1 < g.size(); ++i) out.push_back(g[i]);
  return out;
}

std::vector<DuplicateRemover::Result> DuplicateRemover::removeCopies(const std::vector<Group>& groups,
                                                                     const std::function<void(const Result&)>& report) {
  std::vector<Result> results;
  for (const Group& g : groups) {
    if (g.size() < 2) continue;
    const std::string& kept = g.back();
    for (size_t i = 0; i + 1 < g.size(); ++i) {
      Result r{g[i], Outcome::Removed, {}};
      struct stat keptSt, copySt;
      if (::stat(kept.c_str(), &keptSt) != 0) {
        r = {g[i], Outcome::Skipped, "the copy to keep is gone: " + kept};
      } else if (::lstat(g[i].c_str(), &copySt) != 0) {
        r = {g[i], Outcome::Failed, "no longer there"};
      } else if (struct stat target; ::stat(g[i].c_str(), &target) == 0 && target.st_dev == keptSt.st_dev &&
                                     target.st_ino == keptSt.st_ino) {
        r = {g[i], Outcome::Skipped, "the same file as the copy to keep: " + kept};
      } else if (!S_ISDIR(copySt.st_mode) && !S_ISDIR(keptSt.st_mode) && copySt.st_size != keptSt.st_size) {
        r = {g[i], Outcome::Skipped, "changed since the search"};
      } else if (!OvAuthorization::synFastRemovePath(g[i])) {
        r = {g[i], Outcome::Failed, "could not be removed"};
      }
      results.push_back(r);
      if (report) report(r);
    }
  }
  return results;
}

}  // namespace twinsift::removal
