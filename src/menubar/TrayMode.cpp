// SPDX-License-Identifier: GPL-3.0-or-later
#include "menubar/TrayMode.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QSystemTrayIcon>

namespace twinsift::menubar {

namespace {

// The test Qt itself makes: the watcher's IsStatusNotifierHostRegistered.
bool statusNotifierHostRegistered() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  // Without a session bus no watcher can be asked, which counts as no host.
  if (!bus.isConnected()) return false;
  QDBusMessage get = QDBusMessage::createMethodCall(
      QStringLiteral("org.kde.StatusNotifierWatcher"), QStringLiteral("/StatusNotifierWatcher"),
      QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
  get << QStringLiteral("org.kde.StatusNotifierWatcher") << QStringLiteral("IsStatusNotifierHostRegistered");
  // Blocks the calling thread for up to 2 seconds. An error or a timeout makes the reply invalid
  // and so reads as false.
  QDBusReply<QDBusVariant> reply = bus.call(get, QDBus::Block, 2000);
  return reply.isValid() && reply.value().variant().toBool();
}

}  // namespace

// Availability is tested first, so the bus is not asked when there is no tray. With a tray
// present, a failed or negative bus query gives XEmbed, never None.
TrayMode detectTrayMode() {
  if (!QSystemTrayIcon::isSystemTrayAvailable()) return TrayMode::None;
  return statusNotifierHostRegistered() ? TrayMode::StatusNotifier : TrayMode::XEmbed;
}

const char* trayModeName(TrayMode mode) {
  switch (mode) {
    case TrayMode::XEmbed:
      return "XEmbed";
    case TrayMode::StatusNotifier:
      return "StatusNotifierItem";
    case TrayMode::None:
      return "none";
  }
  return "none";
}

}  // namespace twinsift::menubar
