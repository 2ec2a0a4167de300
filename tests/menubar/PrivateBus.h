// SPDX-License-Identifier: GPL-3.0-or-later
// A private D-Bus daemon for the tests that talk to desktop services, and a
// background child process that ends with its owner.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/ChildProcess.h"
#include "support/TestSupport.h"

extern char** environ;

namespace twinsift::test {

// A child process that runs until the object goes. Its output goes to
// /dev/null: a helper that outlived a crashed suite must not hold the test
// runner's pipes open.
class Background {
 public:
  explicit Background(const std::vector<std::string>& argv, const std::vector<std::string>& env = {}) {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    if (spawn(&m_pid, argv, env, &fa) != 0) m_pid = -1;
    posix_spawn_file_actions_destroy(&fa);
  }
  ~Background() {
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGTERM);
    ::waitpid(m_pid, nullptr, 0);
  }
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;
  bool started() const { return m_pid > 0; }
  pid_t pid() const { return m_pid; }

 private:
  pid_t m_pid = -1;
};

// dbus-daemon on a socket in `dir`, open to everyone, until the object goes.
class PrivateBus {
 public:
  explicit PrivateBus(const TempDir& dir) {
    address = "unix:path=" + dir / "bus";
    const std::string conf = dir.write(
        "bus.conf",
        "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
        "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
        "<busconfig><type>session</type><listen>" + address + "</listen><auth>EXTERNAL</auth>"
        "<policy context=\"default\"><allow user=\"*\"/><allow own=\"*\"/>"
        "<allow send_destination=\"*\"/><allow receive_sender=\"*\"/></policy></busconfig>\n");
    const std::string daemon = platform::findSystemTool("dbus-daemon");
    if (!daemon.empty())
      m_daemon = std::make_unique<Background>(std::vector<std::string>{daemon, "--nofork", "--config-file=" + conf});
  }
  bool started() const { return m_daemon && m_daemon->started(); }
  std::string address;

 private:
  std::unique_ptr<Background> m_daemon;
};

// Waits (25 ms steps, at most 10 s) for a helper to write `marker` into its log.
inline bool waitForLog(const std::string& log, const std::string& marker) {
  for (int i = 0; i < 400; ++i) {
    if (readFile(log).find(marker) != std::string::npos) return true;
    ::usleep(25000);
  }
  return false;
}

}  // namespace twinsift::test
