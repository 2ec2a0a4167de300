// SPDX-License-Identifier: GPL-3.0-or-later
// A stand-in notification server for the tests: owns
// org.freedesktop.Notifications on the bus of DBUS_SESSION_BUS_ADDRESS,
// prints "ready" once it does, then one line per Notify call:
//   notify<TAB>app<TAB>summary<TAB>body (newlines as "\n")<TAB>timeout
// It ends when its standard input closes.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QObject>
#include <QSocketNotifier>
#include <QStringList>
#include <QVariantMap>
#include <cstdio>
#include <unistd.h>

class FakeServer : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
 public slots:
  uint Notify(const QString& app, uint replaces, const QString& icon, const QString& summary, const QString& body,
              const QStringList& actions, const QVariantMap& hints, int timeout) {
    Q_UNUSED(replaces);
    Q_UNUSED(icon);
    Q_UNUSED(actions);
    Q_UNUSED(hints);
    QString flat = body;
    flat.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    std::printf("notify\t%s\t%s\t%s\t%d\n", qPrintable(app), qPrintable(summary), qPrintable(flat), timeout);
    std::fflush(stdout);
    return ++m_id;
  }
  QStringList GetCapabilities() { return {QStringLiteral("body")}; }

 private:
  uint m_id = 0;
};

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  FakeServer server;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &server, QDBusConnection::ExportAllSlots) ||
      !bus.registerService(QStringLiteral("org.freedesktop.Notifications"))) {
    std::fprintf(stderr, "fake-notifications: %s\n", qPrintable(bus.lastError().message()));
    return 1;
  }
  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
    char buf[64];
    if (::read(STDIN_FILENO, buf, sizeof buf) <= 0) app.quit();
  });
  std::printf("ready\n");
  std::fflush(stdout);
  return app.exec();
}

#include "FakeNotifications.moc"
