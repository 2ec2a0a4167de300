// SPDX-License-Identifier: GPL-3.0-or-later
// A real X display for the tray suites: Xvfb, a private session bus with the
// stand-in desktop services, openbox, and a tray host: trayer (an XEmbed
// system tray) or the stand-in StatusNotifierWatcher. The suites' main()
// starts it before the application object, because Qt decides its tray
// backend once per process.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "PrivateBus.h"

namespace twinsift::test {

class XSession {
 public:
  enum class Tray { Trayer, Watcher };

  explicit XSession(Tray tray) : m_bus(m_dir) {
    const std::string xvfb = platform::findSystemTool("Xvfb");
    if (xvfb.empty() || !m_bus.started()) return;
    int pipe[2];
    if (::pipe(pipe) != 0) return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, pipe[1], 3);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (spawn(&pid, {xvfb, "-displayfd", "3", "-screen", "0", "1280x800x24", "-nolisten", "tcp"}, {}, &fa) == 0)
      m_xvfbPid = pid;
    posix_spawn_file_actions_destroy(&fa);
    ::close(pipe[1]);
    char buf[16] = {};
    ssize_t n = m_xvfbPid > 0 ? ::read(pipe[0], buf, sizeof buf - 1) : -1;  // the display number, once it serves
    ::close(pipe[0]);
    if (n <= 0) return;
    display = ":" + std::string(buf, static_cast<size_t>(n)).substr(0, std::string(buf).find('\n'));
    busAddress = m_bus.address;
    desktopLog = m_dir / "desktop";
    const std::vector<std::string> env{"DISPLAY=" + display, "DBUS_SESSION_BUS_ADDRESS=" + busAddress};
    m_desktop = std::make_unique<Background>(
        tray == Tray::Watcher ? std::vector<std::string>{FAKE_DESKTOP, busAddress, desktopLog, "watcher"}
                              : std::vector<std::string>{FAKE_DESKTOP, busAddress, desktopLog},
        env);
    if (!waitForLog(desktopLog, "ready")) return;
    if (auto wm = platform::findSystemTool("openbox"); !wm.empty())
      m_wm = std::make_unique<Background>(std::vector<std::string>{wm, "--sm-disable"}, env);
    if (tray == Tray::Trayer) {
      const std::string trayer = platform::findSystemTool("trayer");
      if (trayer.empty()) return;
      m_tray = std::make_unique<Background>(std::vector<std::string>{trayer, "--edge", "top", "--align", "right",
                                                                     "--widthtype", "request", "--height", "24",
                                                                     "--SetDockType", "true", "--transparent", "false"},
                                            env);
    }
    m_ok = true;
  }
  ~XSession() {
    m_tray.reset();
    m_wm.reset();
    m_desktop.reset();
    if (m_xvfbPid > 0) {
      ::kill(m_xvfbPid, SIGTERM);
      ::waitpid(m_xvfbPid, nullptr, 0);
    }
  }
  XSession(const XSession&) = delete;
  XSession& operator=(const XSession&) = delete;

  bool ok() const { return m_ok; }
  std::string display, busAddress, desktopLog;

 private:
  TempDir m_dir;
  PrivateBus m_bus;
  pid_t m_xvfbPid = -1;
  std::unique_ptr<Background> m_desktop, m_wm, m_tray;
  bool m_ok = false;
};

// The session of this suite's process; null when none could be started.
XSession* session();

}  // namespace twinsift::test
