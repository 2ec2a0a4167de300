// SPDX-License-Identifier: GPL-3.0-or-later
// Shared helpers of the test suites: temporary folders with real files,
// child processes, log capture, privilege checks.
#pragma once

#include <spawn.h>
#include <sys/types.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/SystemLog.h"

namespace twinsift::test {

// A fresh folder under $TMPDIR (or /tmp), removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return m_path; }
  // path() + "/" + relative
  std::string operator/(const std::string& relative) const { return m_path + "/" + relative; }

  // Writes a file (parents created) and returns its full path.
  std::string write(const std::string& relative, const std::string& contents) const;
  std::string mkdir(const std::string& relative) const;

 private:
  std::string m_path;
};

// Removes a tree, also entries without write or search rights.
void removeTree(const std::string& path);
// Creates every missing folder of `path`.
void makeDirs(const std::string& path);
std::string readFile(const std::string& path);
bool exists(const std::string& path);  // lstat succeeds

struct ProcessResult {
  int exitCode = -1;  // -1: killed by a signal
  std::string out, err;
};
// Runs argv[0] (a path, or a name looked up on PATH) with the rest as
// arguments, waits and collects its output. `env` entries (NAME=VALUE) are
// added to the current environment.
ProcessResult run(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
                  const std::string& stdinText = {});
// As run(), but standard input stays open until `marker` has appeared on
// the child's standard output; then `atMarker` runs and `stdinText` is
// written. The child waits at a known point while the test acts.
ProcessResult runPaused(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                        const std::string& marker, const std::function<void()>& atMarker,
                        const std::string& stdinText);
// Starts argv[0] (a path, or a name looked up on PATH) as run() does, with
// `actions` applied, without waiting; returns 0 or the error number.
int spawn(pid_t* pid, const std::vector<std::string>& argv, const std::vector<std::string>& env,
          const posix_spawn_file_actions_t* actions);

// Paths of the built executables.
std::string cliPath();  // twinsift-cli
std::string appPath();  // twinsift

bool isRoot();
// A prefix that runs a command as the unprivileged user nobody (setpriv).
std::vector<std::string> asNobody();
// A copy of the executable `path` in a folder that every user may enter,
// made once per process. A child run as nobody can start what setpriv hands
// it, but not a second program from the build tree, which may sit below a
// folder that only root may enter (a fresh clone in a private temp folder).
std::string reachableCopy(const std::string& path);

// Collects system-log lines while alive.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  std::vector<std::string> lines() const;
  bool contains(const std::string& fragment) const;

 private:
  mutable std::mutex m_mutex;
  std::vector<std::string> m_lines;
};

}  // namespace twinsift::test
