// SPDX-License-Identifier: GPL-3.0-or-later
// The protected paths: the "SystemFile" property list shipped with the
// program. Its root is a dictionary with the keys "0", "1", ... each holding
// one absolute path. A value may start with $HOME, $XDG_CONFIG_HOME,
// $XDG_CACHE_HOME, $XDG_DATA_HOME, $XDG_STATE_HOME or a user folder of
// user-dirs.dirs such as $XDG_DOCUMENTS_DIR; it is expanded for the running
// user (and skipped when that folder is not configured).
//
// The file is looked for next to the executable: <dir>/share/plist/ in a
// build tree, <dir>/../share/twinsift/ when installed. It is read at every
// call, so an edited list counts at once.
#pragma once

#include <string>
#include <vector>

namespace twinsift::removal {

class SystemFolder {
 public:
  // true when `path` is exactly (byte for byte, no normalisation) one of the
  // protected paths. false for every path when the list is missing or empty.
  static bool isSystemFileWithFilePath(const std::string& path);

  // The expanded list in key order; empty when the file is missing.
  static std::vector<std::string> protectedPaths();

  // The list file in use, or empty when none is found.
  static std::string listPath();
  // Names another list file (tests); empty restores the search.
  static void setListPathForTesting(const std::string& path);
};

}  // namespace twinsift::removal
