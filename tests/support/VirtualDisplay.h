// SPDX-License-Identifier: GPL-3.0-or-later
// An Xvfb server of a test's own: it picks a free display and says which
// once it serves (-displayfd), so that parallel suites never collide.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "support/TestSupport.h"

namespace twinsift::test {

class VirtualDisplay {
 public:
  explicit VirtualDisplay(const std::string& xvfb = "Xvfb", const std::string& size = "1280x1024x24") {
    int pipe[2];
    if (::pipe(pipe) != 0) return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, pipe[1], 3);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    if (spawn(&m_pid, {xvfb, "-displayfd", "3", "-screen", "0", size, "-nolisten", "tcp"}, {}, &fa) != 0) m_pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    ::close(pipe[1]);
    char number[16] = {};
    const ssize_t n = m_pid > 0 ? ::read(pipe[0], number, sizeof number - 1) : -1;  // once it serves
    ::close(pipe[0]);
    if (n > 0) display = ":" + std::string(number, std::strcspn(number, "\n"));
  }
  ~VirtualDisplay() {
    if (m_pid > 0) {
      ::kill(m_pid, SIGTERM);
      ::waitpid(m_pid, nullptr, 0);
    }
  }
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  bool ok() const { return !display.empty(); }
  std::string display;  // ":N"; empty when Xvfb could not be started

 private:
  pid_t m_pid = -1;
};

}  // namespace twinsift::test
