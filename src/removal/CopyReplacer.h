// SPDX-License-Identifier: GPL-3.0-or-later
// Replacing a duplicate copy by the copy that is kept, so that every path
// still reads the same bytes while the copy's blocks are given back:
//
// - replaceWithLink(): a hard link of the kept file is made under a
//   temporary name in the copy's folder and renamed over the copy, after the
//   bytes of both were compared and both checked to be what the search saw.
//   The copy then is the kept file (its owner, mode and times too).
// - replaceWithClone(): the kernel shares the kept file's blocks with the
//   copy in place (FIDEDUPERANGE: it compares the bytes itself, under its own
//   locks, and shares nothing that differs). The copy stays a file of its
//   own, with its owner, mode and times; btrfs and XFS (with reflink) do this.
//
// Both open the folders component by component with O_NOFOLLOW and the
// files without following a link, check the entries against what the search
// saw just before, leave files on two mounts alone ("not linked"), and report
// how much space the copy gave back: its size when its data is no longer
// held by any name of its own (the copy's other hard links keep it), for a
// clone the part of it that was not shared already.
#pragma once

#include <cstdint>
#include <string>

#include "removal/TreeRemover.h"

namespace twinsift::removal {

class CopyReplacer {
 public:
  // `copy` and `kept` are absolute paths of regular files, seen by the
  // search as `copyId` and `keptId`. Removed: the copy was replaced (or, for
  // a clone, shares all its blocks); `outcome.freed` holds the bytes given back.
  // A kept file whose only change is its status time (links being added to
  // it) still counts as what the search saw.
  static RemovalOutcome replaceWithLink(const std::string& copy, const ItemIdentity& copyId, const std::string& kept,
                                        const ItemIdentity& keptId);
  static RemovalOutcome replaceWithClone(const std::string& copy, const ItemIdentity& copyId, const std::string& kept,
                                         const ItemIdentity& keptId);

  // Whether the file system of the absolute folder `folder` makes clones
  // there: two unnamed files are made in it (O_TMPFILE) and one cloned to
  // the other with FICLONE. Nothing stays behind.
  static bool clonesSupportedAt(const std::string& folder);

  // The bytes of the open file `fd` whose blocks no other file shares
  // (FIEMAP), at most its size.
  static uint64_t unsharedBytes(int fd);
};

}  // namespace twinsift::removal
