// SPDX-License-Identifier: GPL-3.0-or-later
// Stand-ins for the desktop's session services on a private bus:
// org.freedesktop.Notifications, and with "watcher" also
// org.kde.StatusNotifierWatcher with a registered host (which makes Qt choose
// its StatusNotifierItem tray). Each call is appended to LOG, after "ready"
// once the names are owned:
//   Notify<TAB>summary<TAB>body      Item<TAB>service
//   fake_desktop ADDRESS LOG [watcher]
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QFile>
#include <QStringList>
#include <QVariantMap>
#include <unistd.h>

namespace {

// The path is set once from the command line before any object is exported, and both service
// objects write to it through note(). main() exports each object before it claims the matching bus
// name, then runs the event loop, in which bus calls arrive as slot calls.
QString g_log;

// The file is opened and closed for each line, so the text has left QFile's buffer when this
// returns and a process polling the log can see it. If the file cannot be opened, the line is
// dropped.
void note(const QString& line) {
  QFile f(g_log);
  if (f.open(QIODevice::Append)) f.write(line.toUtf8() + '\n');
}

class Notifications : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
 public Q_SLOTS:
  uint Notify(const QString& app, uint replaces, const QString& icon, const QString& summary, const QString& body,
              const QStringList& actions, const QVariantMap& hints, int timeout) {
    // Line breaks in the body become spaces to keep one call on one log line: "a\nb" is logged as
    // "a b". The two-argument arg() fills both markers in one pass, so a "%2" inside the summary
    // is left alone.
    note(QStringLiteral("Notify\t%1\t%2").arg(summary, QString(body).replace('\n', ' ')));
    // Incrementing first makes the first id 1, since 0 is not a valid notification id.
    return ++m_id;
  }
  QStringList GetCapabilities() { return {QStringLiteral("body")}; }
  void CloseNotification(uint) {}
  // Qt sends the return value as the first output argument and the non-const references after it,
  // so the parameter order here is the order in the reply.
  QString GetServerInformation(QString& vendor, QString& version, QString& protocolVersion) {
    vendor = QStringLiteral("twinsift-tests");
    version = protocolVersion = QStringLiteral("1.2");
    return QStringLiteral("fake");
  }

 private:
  uint m_id = 0;
};

class Watcher : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
  Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
  Q_PROPERTY(int ProtocolVersion READ protocolVersion)
  Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
 public:
  bool hostRegistered() const { return true; }
  int protocolVersion() const { return 0; }
  QStringList items() const { return m_items; }

 public Q_SLOTS:
  void RegisterStatusNotifierItem(const QString& service) {
    // An argument starting with '/' is an object path, so the caller's bus name goes in front:
    // ":1.7" and "/StatusNotifierItem" give ":1.7/StatusNotifierItem". message() is only
    // meaningful while a bus call is being handled.
    const QString name = service.startsWith('/') ? message().service() + service : service;
    m_items << name;
    note(QStringLiteral("Item\t%1").arg(name));
    Q_EMIT StatusNotifierItemRegistered(name);
  }
  void RegisterStatusNotifierHost(const QString&) {}

 Q_SIGNALS:
  void StatusNotifierItemRegistered(const QString& service);
  void StatusNotifierItemUnregistered(const QString& service);
  void StatusNotifierHostRegistered();

 private:
  QStringList m_items;
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc < 3) return 2;
  g_log = QString::fromLocal8Bit(argv[2]);
  QDBusConnection bus = QDBusConnection::connectToBus(QString::fromLocal8Bit(argv[1]), QStringLiteral("fake"));
  for (int attempt = 0; !bus.isConnected() && attempt < 200; ++attempt) {  // the daemon may still be starting
    // connectToBus() hands back the existing connection for a name already in use, so the failed
    // one must be dropped before a retry. The retries sleep at most 200 times 25 ms, 5 s in all.
    QDBusConnection::disconnectFromBus(QStringLiteral("fake"));
    usleep(25000);
    bus = QDBusConnection::connectToBus(QString::fromLocal8Bit(argv[1]), QStringLiteral("fake"));
  }
  if (!bus.isConnected()) return 1;
  Notifications notifications;
  bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &notifications, QDBusConnection::ExportAllSlots);
  if (!bus.registerService(QStringLiteral("org.freedesktop.Notifications"))) return 1;
  Watcher watcher;
  if (argc > 3 && qstrcmp(argv[3], "watcher") == 0) {
    bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
                       QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                           QDBusConnection::ExportAllProperties);
    if (!bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"))) return 1;
  }
  note(QStringLiteral("ready"));
  return app.exec();
}

#include "FakeDesktop.moc"
