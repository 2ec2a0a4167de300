// SPDX-License-Identifier: GPL-3.0-or-later
// The folders fast clean empties, the recursive size of an item, and the
// folder to show for a path. Stateless; any thread.
//
// Folder kinds of getFolderPath():
//   0  /var/cache
//   1  $XDG_CACHE_HOME, else ~/.cache
//   2  /var/log
//   3  $XDG_STATE_HOME/log, else ~/.local/state/log (where XDG puts a user's
//      logs; the state folder itself holds history and is not emptied), then
//      $XDG_DATA_HOME/xorg (~/.local/share/xorg), the rootless X server's logs
//   4  the freedesktop trash folders: $XDG_DATA_HOME/Trash (~/.local/share/Trash)
//      for the home's volume, then for each other local volume, in mount
//      order, <mount>/.Trash-<uid> and, where <mount>/.Trash is a sticky
//      folder and not a link, <mount>/.Trash/<uid>
//   5  the XDG download folder (user-dirs.dirs), else ~/Downloads; nothing
//      when it is set to the home folder itself
//   other kinds give an empty list.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "util/FSRef.h"

namespace twinsift::removal {

class FolderUtilities {
 public:
  static std::vector<std::string> getFolderPath(int kind);

  // Bytes held by the item: st_size of a file or link, the sum over its
  // contents for a folder (links not followed, hard links counted each time
  // they are met). 0 when the item cannot be read.
  static std::uint64_t sizeOfItemAtPath(const std::string& path);
  static std::uint64_t _sizeOfItemForFSRef(const util::FSRef& ref);

  // The reference's path; nullopt for a null reference, an empty one, or a
  // path longer than 4095 bytes.
  static std::optional<std::string> pathForRef(const util::FSRef* ref);

  // The folder to show for `path` in the file manager: the path itself for a
  // plain folder; the containing folder for a file, for something that does
  // not exist, and for the root of a mounted file system.
  static std::string getFolderFromFile(const std::string& path);

  // The mount points of the local volumes (class 0) in enumeration order,
  // which kind 4 asks for: those of VolumesInfo unless a source is set (tests).
  using LocalVolumeSource = std::function<std::vector<std::string>()>;
  static void setLocalVolumeSource(LocalVolumeSource source);
  static std::vector<std::string> localVolumeMountPoints();
};

}  // namespace twinsift::removal
