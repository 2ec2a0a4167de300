// SPDX-License-Identifier: GPL-3.0-or-later
// Permanent removal of one file, link or folder tree, without a shell or a
// tool. Shared by the application and the privileged helper (which compiles
// this file alone and links nothing else of ours).
//
// - The path is absolute and opened one component at a time with O_NOFOLLOW
//   (FolderStack.h): a folder of the path that is a link stops the removal,
//   nothing is resolved on the way.
// - The entry at the path must still be what the scan saw (ItemIdentity):
//   same device and inode, type, size and times; otherwise it stays.
// - Links are never followed: a link is removed as an entry of its own, and
//   folders are entered relative to their parent's descriptor and checked to
//   be the entry just read, so a link swapped in during the walk is not
//   entered either. Any depth: the walk keeps no call or descriptor per level.
// - The removal never leaves the item's file system: a folder that is another
//   mount (a tmpfs, a bind mount) stays with everything in it, and so does the
//   folder holding it; the result says the item was partly removed.
// - With `grantOwnerRights`, a folder the caller owns but may not list or
//   change (missing u+rwx) gets exactly the owner's rwx bits added, through a
//   descriptor checked to be that folder, and its old mode back (through the
//   same descriptor) when it cannot be removed. Files keep their modes:
//   unlinking a file needs rights on its folder only.
// - Removal continues past an entry that cannot go, so as much as possible is
//   removed; the first error is reported with what stayed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <optional>

#include "removal/FolderStack.h"
#include "removal/ItemIdentity.h"

namespace twinsift::removal {

struct RemovalOutcome {
  enum class Status {
    Removed,        // nothing is at the path any more
    PartlyRemoved,  // the item stayed, but some of what it held was removed
    NotRemoved,     // nothing was removed
    Skipped,        // not what the scan saw (or reached through a link): left alone
  };
  static constexpr size_t kMaxStayed = 20;

  Status status = Status::NotRemoved;
  int error = 0;       // the first failure's errno (NotRemoved, PartlyRemoved)
  std::string reason;  // why it is not Removed, in words
  // Entries below the item that stayed, relative to it, at most kMaxStayed
  // (a mount point is marked " (another file system)").
  std::vector<std::string> stayed;
  // Bytes the volume got back, where the caller counts them (the duplicate
  // removal: 0 for a copy whose data other names still hold, or that went
  // to the trash).
  uint64_t freed = 0;

  bool removed() const { return status == Status::Removed; }
  static RemovalOutcome done() { return {Status::Removed, 0, {}, {}, 0}; }
  static RemovalOutcome failed(int err, std::string why = {});
  static RemovalOutcome skipped(std::string why) { return {Status::Skipped, 0, std::move(why), {}, 0}; }
  // A one-line summary for logs and replies: "removed", "partly removed: ...".
  std::string describe() const;
};

class TreeRemover {
 public:
  struct Options {
    bool grantOwnerRights = false;
    // Leave the item alone (NotRemoved, EACCES) when the caller may not
    // unlink it from its folder: a folder is then not emptied in vain.
    bool requireUnlinkable = false;
  };

  // Removes the absolute `path` with all it holds, if the entry there is
  // still `expected` (nothing known: Skipped).
  static RemovalOutcome removeItem(const std::string& path, const ItemIdentity& expected, const Options& options);

  // The entry at the absolute `path` as a removal takes it: its folder
  // opened component by component with O_NOFOLLOW, the folder and the entry
  // read, the entry checked to be `expected`. nullopt to go on, else why not.
  struct Opened {
    Fd parent;
    std::string name;
    EntryStat parentSt, item;
  };
  static std::optional<RemovalOutcome> openItem(const std::string& path, const ItemIdentity& expected, Opened& out);

  // What is at `path` now, read without following any link on the way or at
  // the end (known=false when nothing is there or a folder of the path is a
  // link; `err`, when given, receives the errno).
  static ItemIdentity identityAt(const std::string& path, int* err = nullptr);
};

}  // namespace twinsift::removal
