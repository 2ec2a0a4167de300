// SPDX-License-Identifier: GPL-3.0-or-later
// twinsift-cli clean: the fast clean without a window, with the same targets
// and rules.
#pragma once

#include <string>
#include <vector>

namespace twinsift::cli {

struct CleanOptions {
  bool dryRun = false;  // --dry-run: list what would go, remove nothing
  bool yes = false;     // --yes: remove without asking
  bool json = false;    // --json: JSON instead of lines
  bool admin = false;   // --admin: open the administrator session first
  bool help = false;
  std::string elevationTool;  // --elevation-tool=PATH (with --admin)
  std::vector<int> kinds;     // the targets named, in the table's order; none: the settings' selection
};

// Parses the arguments after "clean". False with a one-line message in `error`.
bool parseCleanArguments(const std::vector<std::string>& args, CleanOptions& options, std::string& error);

// Runs `twinsift-cli clean ARGS...`; returns the exit status (0 done, 1
// something stayed, or the administrator session could not be opened,
// 2 bad arguments, or no terminal to ask on without --yes).
int runClean(const std::vector<std::string>& args);

}  // namespace twinsift::cli
