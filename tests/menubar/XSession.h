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
#include "support/VirtualDisplay.h"

namespace twinsift::test {

class XSession {
 public:
  enum class Tray { Trayer, Watcher };

  explicit XSession(Tray tray) : m_bus(m_dir) {
    const std::string xvfb = platform::findSystemTool("Xvfb");
    if (xvfb.empty() || !m_bus.started()) return;
    m_x = std::make_unique<VirtualDisplay>(xvfb, "1280x800x24");
    if (!m_x->ok()) return;
    display = m_x->display;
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
    m_x.reset();
  }
  XSession(const XSession&) = delete;
  XSession& operator=(const XSession&) = delete;

  bool ok() const { return m_ok; }
  std::string display, busAddress, desktopLog;

 private:
  TempDir m_dir;
  PrivateBus m_bus;
  std::unique_ptr<VirtualDisplay> m_x;
  std::unique_ptr<Background> m_desktop, m_wm, m_tray;
  bool m_ok = false;
};

// The session of this suite's process; null when none could be started.
XSession* session();

}  // namespace twinsift::test
