// SPDX-License-Identifier: GPL-3.0-or-later
// The six fast-clean targets, each with what it may delete. This is the one
// table of those rules; the scan applies it, and the deletion removes only
// what the scan took.
//
//   kind  target          folders                        what goes
//   0     system caches   /var/cache                     what `apt-get clean` removes (apt/archives/*.deb,
//                                                        apt/archives/partial/*, apt/*.bin), man-db's
//                                                        index.db and cat*/ pages (for every locale),
//                                                        fontconfig/*.cache-*; nothing while
//                                                        dpkg's or apt's lock is held. Never debconf/,
//                                                        private/, ldconfig/, a folder, anything else
//   1     user caches     $XDG_CACHE_HOME                everything but doc/ (a mount point), mozilla/,
//                                                        google-chrome/, chromium/, evolution/, ibus/,
//                                                        obexd/, gnome-control-center/, wallpaper/ and
//                                                        Twinsift/ (ours)
//   2     system logs     /var/log                       rotated logs at most two levels deep (*.[0-9],
//                                                        *.gz, *.xz, *.old, *-YYYYMMDD) and archived
//                                                        journal files (journal/*/*@*.journal,
//                                                        journal/*/*.journal~). Never a live log
//                                                        (apt/eipp.log.xz is apt's current one),
//                                                        system.journal, wtmp, btmp, lastlog, faillog,
//                                                        a folder
//   3     user logs       $XDG_STATE_HOME/log,           everything
//                         $XDG_DATA_HOME/xorg
//   4     trash           the home's trash and each      what files/, info/ and expunged/ hold, and
//                         other local volume's           directorysizes; the folders themselves stay
//   5     downloads       the XDG download folder        everything
//
// In every target: only regular files and links are deleted, and in the user
// targets (1, 3, 4, 5) also the folders the clean empties; sockets, FIFOs and
// devices stay, and so does the folder holding them; a file that some process
// holds open (as /proc/*/fd shows it) stays; the walk never leaves the root's
// file system (a mount inside a target stays with all it holds). The target
// folders themselves always stay.
//
// Roots: a system target's folder must belong to root, a user target's to
// the user. They are resolved once, when the scan opens them (a link among
// the user's own folders, ~/.cache -> /data/cache, is followed then), and
// from there on never through a link. A trash folder of another volume,
// <mount>/.Trash-<uid> or <mount>/.Trash/<uid>, counts only when it is a
// real folder owned by the user and, for the second, <mount>/.Trash is a
// real sticky folder: anyone may write the top of a shared volume.
#pragma once

#include <sys/stat.h>

#include <array>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fastclean/SettingItems.h"
#include "removal/FolderStack.h"

namespace twinsift::fastclean {

// What a rule does with the entries it matches.
enum class CleanAction {
  Keep,   // neither taken nor entered
  Enter,  // a folder that stays, looked into
  Take,   // goes; for a folder, also everything below it (a system target's folders stay)
};

struct CleanRule {
  enum class Applies { Files, Folders, Any };  // Files: regular files and links
  const char* pattern;  // the path below the root, components matched with fnmatch()
  Applies applies;
  CleanAction action;
};

struct CleanTarget {
  int kind;                  // the folder kind of FolderUtilities::getFolderPath()
  const char* name;          // twinsift-cli's name: "system-caches"
  SettingItems::Text SettingItems::*field;
  bool systemOwned;          // root's folders: files only, never a folder
  bool packageLocks;         // nothing while dpkg or apt holds its lock
  std::span<const CleanRule> rules;

  // The first rule that matches `relative` (below the root, no leading
  // slash), Keep when none does. Below a folder taken everything is taken:
  // the rules are asked only above it.
  CleanAction decide(std::string_view relative, bool isFolder) const;
  // Folders emptied by the clean go too.
  bool removesFolders() const { return !systemOwned; }
};

// One folder to clean, of the target `kind`.
struct CleanRoot {
  int kind = -1;
  std::string path;
  // How many trailing components must be real folders, opened without
  // following a link: 1 for <mount>/.Trash-<uid>, 2 for <mount>/.Trash/<uid>
  // (whose .Trash must also be sticky); 0 for the other roots.
  unsigned untrusted = 0;

  bool operator==(const CleanRoot&) const = default;
};

class CleanTargets {
 public:
  // The six targets in their order (kinds 0 to 5).
  static const std::array<CleanTarget, 6>& table();
  static const CleanTarget* targetOfKind(int kind);
  static const CleanTarget* targetNamed(std::string_view name);

  // The kinds `items` selects, in the table's order.
  static std::vector<int> selectedKinds(const SettingItems& items);
  // Appends the folders of every target `items` selects, in the table's
  // order; without a record, logs "settingItems is nil." and adds nothing.
  static void appendSelectedFolders(const SettingItems* items, std::vector<CleanRoot>& foldersArr);
  // The folders of one target.
  static std::vector<CleanRoot> rootsOfKind(int kind);

  // The lock files of dpkg and apt (absolute paths).
  static std::vector<std::string> packageLocks();
  // Whether another process holds one of them (a process's own locks do not count).
  static bool packageManagerBusy();

  // Tests: where the targets' folders are (instead of
  // FolderUtilities::getFolderPath) and which lock files count. Empty
  // members restore the real ones.
  struct Environment {
    std::function<std::vector<std::string>(int kind)> folders;
    std::vector<std::string> packageLocks;
  };
  static void setEnvironmentForTesting(Environment environment);
};

// A target folder opened for the clean: the descriptor (O_PATH), what it is,
// and the path it was reached by, with no link in it.
struct OpenedRoot {
  removal::Fd fd;
  struct stat st {};
  std::string path;
};

// Opens `root` as the rules above say. 0, or the errno: ENOENT when it is
// missing, ELOOP when one of its untrusted components is a link (or the
// shared .Trash is not sticky), EPERM when it belongs to someone else,
// ENOTDIR when it is no folder. `why`, when given, says it in words.
int openRoot(const CleanRoot& root, OpenedRoot& out, std::string* why = nullptr);

}  // namespace twinsift::fastclean
