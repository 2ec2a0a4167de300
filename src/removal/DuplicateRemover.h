// SPDX-License-Identifier: GPL-3.0-or-later
// The removal of duplicate copies, shared by the results page and
// twinsift-cli dupes --remove.
//
// Every copy is checked just before it goes: the copy and the copy that is
// kept must both still be what the search saw (device, inode, size and
// times; for a folder also everything it held), the copy must not be the same
// file as the kept one (two names of one inode, a link), and the kept one must
// still be there. Otherwise the copy stays, and the result says why: the last
// copy of some content is never removed, nor is a copy in a reference folder.
//
// The mode (RemovalMode.h) says what becomes of a copy: deleted, moved to
// the trash (Trash.h), or replaced with a hard link or a clone of the kept
// copy (CopyReplacer.h; these need a kept copy, and leave folders alone).
// Removed then means the copy is gone from its path, or replaced. The
// outcome's `freed` counts what the volume got back: the copy's size when no
// other name of it holds its data; nothing for the trash (the volume gets it
// back when the trash is emptied); for a clone the part that was not shared.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "removal/RemovalMode.h"
#include "removal/TreeRemover.h"

namespace twinsift::removal {

class DuplicateRemover {
 public:
  // One copy as the search saw it.
  struct Copy {
    std::string path;         // as shown
    std::string removalPath;  // where it is, as the search resolved it; "" = path
    ItemIdentity identity;
    uint64_t size = 0;  // as the search saw it
    // For a folder: why what it holds is not what the search saw, "" when
    // it still is. Called just before the removal.
    std::function<std::string(const std::string& removalPath)> contentsChanged;
    // It lies in a reference folder: never removed, whatever asks for it.
    bool reference = false;

    const std::string& where() const { return removalPath.empty() ? path : removalPath; }
  };
  using Group = std::vector<Copy>;  // leaves in the tree's order
  struct Result {
    std::string path;
    RemovalOutcome outcome;
  };
  using Remover = std::function<RemovalOutcome(const std::string& path, const ItemIdentity& expected)>;

  // Why `copy` may not go now, "" when it may. Without `kept` (every copy of
  // the group was chosen) only the copy itself is checked.
  // With `keptMayBeLinked`, the kept copy's status time may have moved on
  // (links and clones of it being made).
  static std::string whyKeep(const Copy& copy, const Copy* kept, bool keptMayBeLinked = false);

  // Checks `copy` as whyKeep() does and deals with it as `mode` says; Delete
  // removes it with `remover` (OvAuthorization::synFastRemovePath unless
  // given).
  static RemovalOutcome removeCopy(const Copy& copy, const Copy* kept, const Remover& remover = {},
                                   RemovalMode mode = RemovalMode::Delete);

  // Whether clones can be made for every one of `copies`: probed once per
  // volume, in the folder of the first copy on it.
  static bool clonesSupported(const std::vector<Copy>& copies);

  // twinsift-cli: in every group, each leaf but the last (the one a group's
  // tick leaves), against the last. `report` is called after each.
  static std::vector<Result> removeCopies(const std::vector<Group>& groups,
                                          const std::function<void(const Result&)>& report = {},
                                          RemovalMode mode = RemovalMode::Delete);
};

}  // namespace twinsift::removal
