// SPDX-License-Identifier: GPL-3.0-or-later
#include "AppProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "support/TestSupport.h"

namespace twinsift::test {

// Runs a program in the background and lets a test poll it, read its error output and end it. The
// pid in m_pid is the one record of a live child, and -1 means there is none, as after a failed
// spawn. Whichever of the poll and the kill collects the child's exit also clears the pid, so a
// reaped pid, which the system may reuse, is not signalled later.
AppProcess::AppProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                       std::string errFile)
    : m_errFile(std::move(errFile)) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, m_errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (spawn(&m_pid, argv, env, &fa) != 0) m_pid = -1;
  posix_spawn_file_actions_destroy(&fa);
}

AppProcess::~AppProcess() { kill(); }

bool AppProcess::running() {
  if (m_pid < 0) return false;
  int status;
  pid_t r = ::waitpid(m_pid, &status, WNOHANG);
  if (r == 0) return true;
  m_pid = -1;
  return false;
}

std::string AppProcess::err() const { return readFile(m_errFile); }

void AppProcess::kill() {
  if (m_pid < 0) return;
  ::kill(m_pid, SIGKILL);
  // Waiting after SIGKILL leaves no zombie; a signal that interrupts the wait only restarts it.
  while (::waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  m_pid = -1;
}

bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  // The condition is tested before the deadline, so even a zero time-out tests it once.
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

}  // namespace twinsift::test
