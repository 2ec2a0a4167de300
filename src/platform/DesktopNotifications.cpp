// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/DesktopNotifications.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QMessageBox>
#include <QVariantMap>

namespace twinsift::platform {

namespace {
constexpr const char* kService = "org.freedesktop.Notifications";
}

DesktopNotifications::Shown DesktopNotifications::notify(const QString& summary, const QString& body) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(QString::fromLatin1(kService))) {
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kService),
                                                       QStringLiteral("/org/freedesktop/Notifications"),
                                                       QString::fromLatin1(kService), QStringLiteral("Notify"));
    call << QCoreApplication::applicationName() << 0u << QStringLiteral("dialog-warning") << summary << body
         << QStringList() << QVariantMap{{QStringLiteral("urgency"), QVariant::fromValue<uchar>(1)}} << -1;
    // Nothing waits for the answer: the server may be slow.
    bus.asyncCall(call);
    return Shown::Notification;
  }
  auto* box = new QMessageBox(QMessageBox::Warning, summary, summary, QMessageBox::Ok);
  box->setInformativeText(body);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
  return Shown::MessageBox;
}

}  // namespace twinsift::platform
