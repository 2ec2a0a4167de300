// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/DesktopNotifier.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

namespace twinsift::platform {

namespace {
// Sends notifications as D-Bus calls through one shared object. Each operation asks bus() for the
// connection anew, so a replaced one applies from the next call on, and notify() sends only after
// available() has found an owner for the service name.
constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
}  // namespace

DesktopNotifier& DesktopNotifier::shared() {
  static DesktopNotifier notifier;
  return notifier;
}

QDBusConnection DesktopNotifier::bus() const { return m_connection ? *m_connection : QDBusConnection::sessionBus(); }

void DesktopNotifier::setConnectionForTesting(std::optional<QDBusConnection> connection) {
  m_connection = std::move(connection);
}

bool DesktopNotifier::available() const {
  const QDBusConnection connection = bus();
  // interface() is null on a connection without a bus daemon, so it is tested before use.
  if (!connection.isConnected() || !connection.interface()) return false;
  const auto reply = connection.interface()->isServiceRegistered(QString::fromLatin1(kService));
  return reply.isValid() && reply.value();
}

bool DesktopNotifier::notify(const QString& summary, const QString& body, int timeoutMs) {
  if (!available()) return false;
  QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                                     QString::fromLatin1(kService), QStringLiteral("Notify"));
  // The argument types form the call's signature: 0u must be unsigned, and as the id to replace it
  // asks for a new bubble.
  call << QStringLiteral("Twinsift") << 0u << QStringLiteral("twinsift") << summary << body << QStringList()
       << QVariantMap() << timeoutMs;
  // True means the message was queued, not that it was shown.
  return bus().send(call);
}

}  // namespace twinsift::platform
