// SPDX-License-Identifier: GPL-3.0-or-later
// Permanent removal of one file, link or folder tree, without a shell or a
// tool. Shared by the application and the privileged helper (which compiles
// this file alone and links nothing else of ours).
//
// - Links are never followed: a link is removed as an entry of its own, and
//   folders are entered with O_NOFOLLOW relative to their parent's descriptor,
//   so a link swapped in during the walk is not entered either.
// - With `grantOwnerRights`, a folder the caller owns but may not list or
//   change (missing u+rwx) gets exactly the owner's rwx bits added before it
//   is emptied, and its old mode back when it cannot be removed. Files keep
//   their modes: unlinking a file needs rights on its folder only.
// - Removal continues past an entry that cannot go, so as much as possible is
//   removed; the first error is reported.
#pragma once

#include <string>

namespace twinsift::removal {

class TreeRemover {
 public:
  struct Options {
    bool grantOwnerRights = false;
    // Refuse a path whose folders include a link (the helper: a root process
    // must not be sent elsewhere by a link that someone else can change).
    bool refuseLinkedFolders = false;
  };

  // Removes `path` (absolute or relative to the working folder) with all it
  // holds. Answers 0 on success, else the errno of the first failure (ENOENT
  // when nothing is at the path; ELOOP when a folder of the path is a link and
  // Options::refuseLinkedFolders is set; EINVAL for a path whose last
  // component is empty, "." or "..").
  static int removeItem(const std::string& path, const Options& options);

  // Whether the caller could unlink the entry at `path` from its folder: write
  // and search rights on the folder and, in a sticky folder, owning the entry
  // or the folder. Says nothing about the contents of a folder.
  static bool mayUnlink(const std::string& path);

  // The folder part and the last component of `path`: "/a/b" -> {"/a", "b"},
  // "b" -> {".", "b"}, "/b" -> {"/", "b"}; trailing slashes are dropped.
  static std::pair<std::string, std::string> splitPath(const std::string& path);
};

}  // namespace twinsift::removal
