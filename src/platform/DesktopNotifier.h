// SPDX-License-Identifier: GPL-3.0-or-later
// Desktop notifications: org.freedesktop.Notifications on the session bus.
//
// The notification server stacks and places its bubbles itself (also on
// Wayland) and takes no focus, so short messages go there when the name has
// an owner; the callers fall back to a window of their own otherwise.
//
// Threads: the GUI thread. Notify is sent without waiting for the reply.
#pragma once

#include <QDBusConnection>
#include <QString>
#include <optional>

namespace twinsift::platform {

class DesktopNotifier {
 public:
  static DesktopNotifier& shared();

  // Whether a notification server owns the name on the bus now.
  bool available() const;
  // Sends one notification from "Twinsift" that the server closes after
  // `timeoutMs`; false when no server owns the name (nothing is sent).
  bool notify(const QString& summary, const QString& body, int timeoutMs);

  // Tests: the bus to use instead of the session bus (nullopt: the session bus).
  void setConnectionForTesting(std::optional<QDBusConnection> connection);

 private:
  DesktopNotifier() = default;
  QDBusConnection bus() const;

  std::optional<QDBusConnection> m_connection;
};

}  // namespace twinsift::platform
