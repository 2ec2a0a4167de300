// SPDX-License-Identifier: GPL-3.0-or-later
// Runs a system tool as a child process: an argument vector, no shell, a
// time-out, standard input from /dev/null and its standard error kept for the
// message shown when it fails.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace twinsift::platform {

struct ChildResult {
  bool started = false;   // false: the tool could not be started (spawnError says why)
  int spawnError = 0;
  int exitCode = -1;      // -1 when it ended by a signal or was killed
  bool timedOut = false;  // killed after the time-out
  std::string errorText;  // its standard error (the first 4 KiB), trailing newline removed

  bool succeeded() const { return started && !timedOut && exitCode == 0; }
};

// Starts `path` with the argument vector `argv` (argv[0] is the name the
// child sees) and returns without waiting: standard input and output on
// /dev/null, standard error shared, every other descriptor closed, signals
// at their defaults. The pid, or -1 with the error number in `error`. The
// caller reaps it (waitpid).
int spawnChildProcess(const std::string& path, const std::vector<std::string>& argv, int& error);

// argv[0] must be an absolute path.
ChildResult runChildProcess(const std::vector<std::string>& argv, std::chrono::milliseconds timeout);

// The absolute path of a system tool, looked up in the system folders only
// (/usr/sbin, /usr/bin, /sbin, /bin), never on $PATH; empty when absent.
std::string findSystemTool(std::string_view name);

}  // namespace twinsift::platform
