// SPDX-License-Identifier: GPL-3.0-or-later
// Moving a file or folder to the trash the desktop's file managers and
// `gio trash` use (the freedesktop.org Trash specification), so that it shows
// in their trash and restores from there.
//
// Which trash:
// - the home trash, $XDG_DATA_HOME/Trash (~/.local/share/Trash), for an item
//   on the same mount as $XDG_DATA_HOME; its .trashinfo names the absolute
//   path;
// - else one at the top of the item's mount ($topdir): $topdir/.Trash/$uid
//   when $topdir/.Trash is a real folder (not a link) with the sticky bit and
//   $uid in it is a folder (not a link) owned by this user (made, 0700, when
//   missing); otherwise $topdir/.Trash-$uid, made 0700 when missing, used only
//   when it is a folder (not a link) owned by this user that no one else may
//   write. Its .trashinfo names the path relative to $topdir.
// The move is one rename(2) of the entry into the trash's files/ folder: it
// never copies, so an item whose trash is on another file system stays where
// it is (NotRemoved, EXDEV).
//
// The steps: the item's folder is opened component by component with
// O_NOFOLLOW (FolderStack.h) and the entry checked to be the one the search
// saw (ItemIdentity); info/NAME.trashinfo is created with O_EXCL (the name
// gets ".2", ".3" … when taken) holding the percent-encoded path (bytes, so
// names that are not UTF-8 too) and the deletion date; the entry is checked
// once more and renamed from the checked folder into files/NAME without
// replacing anything there. When the rename fails the .trashinfo goes again.
// A trashed folder gets its line in the trash's directorysizes (rewritten
// through a new file and a rename; lines of entries no longer in files/ are
// dropped).
#pragma once

#include <string>

#include "removal/TreeRemover.h"

namespace twinsift::removal {

class Trash {
 public:
  struct Options {
    // The folder whose Trash is the home trash; "" = $XDG_DATA_HOME, else
    // $HOME/.local/share.
    std::string dataHome;
  };

  // Moves the absolute `path` to its trash if the entry there is still
  // `expected`. Removed: nothing is at the path any more; `*trashedTo`,
  // when given, receives where the item is now.
  static RemovalOutcome moveToTrash(const std::string& path, const ItemIdentity& expected,
                                    std::string* trashedTo = nullptr, const Options& options = {});

  // The path as a .trashinfo writes it: every byte but letters, digits,
  // "-._~" and "/" as %XX.
  static std::string encodePath(const std::string& path);
  // The reverse; false for a malformed escape.
  static bool decodePath(const std::string& text, std::string& out);
  // The home trash's folder for `options`.
  static std::string homeTrash(const Options& options = {});
};

}  // namespace twinsift::removal
