// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

// Starts system tools directly with posix_spawn, so no shell ever parses the arguments. Both
// spawning functions take an absolute path, point the child's standard input and output at
// /dev/null and share DefaultSignals and argvOf. One returns the pid at once and leaves reaping to
// the caller; the other reads the child's standard error through a pipe and reaps the child
// itself, with one deadline covering both steps.
extern char** environ;

namespace twinsift::platform {

// The first folder in the list wins, so a tool present in both /usr/sbin and /bin is returned from
// /usr/sbin.
std::string findSystemTool(std::string_view name) {
  for (const char* dir : {"/usr/sbin", "/usr/bin", "/sbin", "/bin"}) {
    std::string path = std::string(dir) + "/" + std::string(name);
    if (::access(path.c_str(), X_OK) == 0) return path;
  }
  return {};
}

namespace {

// Signals unblocked and at their defaults in the child.
struct DefaultSignals {
  posix_spawnattr_t attr;
  DefaultSignals() {
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    // The two sets above take effect only when their flags are set here.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  ~DefaultSignals() { posix_spawnattr_destroy(&attr); }
};

// The pointers borrow the strings' own buffers, so `argv` must stay alive and unchanged until the
// spawn call returns. The closing null marks the end of the vector.
std::vector<char*> argvOf(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  return args;
}

}  // namespace

int spawnChildProcess(const std::string& path, const std::vector<std::string>& argv, int& error) {
  error = 0;
  if (path.empty() || path[0] != '/' || argv.empty()) {
    error = ENOENT;
    return -1;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  // Actions run in the order they were added, so this comes after the opens and leaves just
  // descriptors 0, 1 and 2.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  DefaultSignals defaults;
  std::vector<char*> args = argvOf(argv);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, path.c_str(), &actions, &defaults.attr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number instead of setting errno.
  if (rc != 0) {
    error = rc;
    return -1;
  }
  return pid;
}

ChildResult runChildProcess(const std::vector<std::string>& argv, std::chrono::milliseconds timeout) {
  ChildResult result;
  if (argv.empty() || argv[0].empty() || argv[0][0] != '/') {
    result.spawnError = ENOENT;
    return result;
  }
  int err[2];
  // Close-on-exec keeps both pipe ends out of the new program; the copy that dup2 makes as
  // descriptor 2 lacks the flag and stays open.
  if (::pipe2(err, O_CLOEXEC) != 0) {
    result.spawnError = errno;
    return result;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  DefaultSignals defaults;
  std::vector<char*> args = argvOf(argv);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, argv[0].c_str(), &actions, &defaults.attr, args.data(), environ);
  // The parent's write end is closed next, because the pipe could not reach end of file while it
  // stayed open.
  posix_spawn_file_actions_destroy(&actions);
  ::close(err[1]);
  if (rc != 0) {
    ::close(err[0]);
    result.spawnError = rc;
    return result;
  }
  result.started = true;

  // Collect standard error until the tool closes it or the time runs out.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  char buf[1024];
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      result.timedOut = true;
      break;
    }
    struct pollfd p = {err[0], POLLIN, 0};
    int n = ::poll(&p, 1, static_cast<int>(left.count()));
    if (n < 0 && errno == EINTR) continue;
    // When poll runs out of time, the check at the top of the loop decides whether the deadline
    // has passed.
    if (n <= 0) continue;
    ssize_t got = ::read(err[0], buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;  // end of file: the tool is ending
    // Reading goes on once enough text is kept, so that a talkative tool does not block on a full
    // pipe.
    if (result.errorText.size() < 4096) result.errorText.append(buf, static_cast<size_t>(got));
  }
  ::close(err[0]);
  // The child is not reaped yet, so its pid cannot have been reused.
  if (result.timedOut) ::kill(pid, SIGKILL);

  // The pipe is closed; wait for the exit itself, still within the deadline
  // (a tool may hand its standard error to a child of its own).
  int status = 0;
  for (;;) {
    // After a kill a blocking wait is short; otherwise the exit is polled every 5 ms so that the
    // deadline still counts.
    pid_t w = ::waitpid(pid, &status, result.timedOut ? 0 : WNOHANG);
    if (w == pid) break;
    if (w < 0 && errno != EINTR) break;
    if (w == 0) {
      if (std::chrono::steady_clock::now() >= deadline) {
        result.timedOut = true;
        ::kill(pid, SIGKILL);
      } else {
        ::usleep(5000);
      }
    }
  }
  if (!result.timedOut && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  while (!result.errorText.empty() && (result.errorText.back() == '\n' || result.errorText.back() == '\r'))
    result.errorText.pop_back();
  return result;
}

}  // namespace twinsift::platform
