// SPDX-License-Identifier: GPL-3.0-or-later
// twinsift-cli dupes: the duplicate search of the Duplicate File Finder
// without a window, printing the result tree.
#pragma once

#include <string>
#include <vector>

namespace twinsift::cli {

struct DupesOptions {
  bool hidden = false;  // --hidden: list hidden files and folders too
  bool system = false;  // --system: walk the system top-level folders when FOLDER is /
  bool json = false;    // --json: a JSON array of groups instead of paths
  bool quiet = false;   // --quiet: no progress line on a terminal
  bool help = false;
  bool remove = false;  // --remove: remove every copy but the last of each group
  bool admin = false;   // --admin: open the administrator session first (with --remove)
  // With --remove, at most one: --trash moves the copies to the trash,
  // --link and --clone replace them with hard links or clones of the kept copy.
  bool trash = false, link = false, clone = false;
  std::string elevationTool;  // --elevation-tool=PATH: instead of pkexec (with --admin)
  std::vector<std::string> folders;     // FOLDER...
  std::vector<std::string> references;  // --reference FOLDER (searched too, never removed)
  std::vector<std::string> excludes;    // --exclude PATTERN
  std::string keep;                     // --keep newest|oldest|shortest (with --remove)
};

// Parses the arguments after "dupes". False with a one-line message in `error`.
bool parseDupesArguments(const std::vector<std::string>& args, DupesOptions& options, std::string& error);

// Runs `twinsift-cli dupes ARGS...`; returns the exit status (0 ran, 1 a
// removal failed or the administrator session could not be opened, 2 bad
// arguments or a folder that is missing or unreadable).
int runDupes(const std::vector<std::string>& args);

// For JSON: the bytes as a string literal with quotes (dup::jsonString).
std::string jsonString(const std::string& bytes);

}  // namespace twinsift::cli
