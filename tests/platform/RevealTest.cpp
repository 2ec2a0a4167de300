// SPDX-License-Identifier: GPL-3.0-or-later
// Reveal in the file manager over a private session bus: a stand-in
// org.freedesktop.FileManager1 records what it is asked to show.
#include <gtest/gtest.h>
#include <signal.h>

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QTest>
#include <optional>

#include "platform/Workspace.h"
#include "support/TestSupport.h"

namespace {

class FakeFileManager : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
 public:
  QStringList shown;
 public slots:
  void ShowItems(const QStringList& uris, const QString&) { shown += uris; }
};

class Reveal : public ::testing::Test {
 protected:
  void SetUp() override {
    auto r = twinsift::test::run({"dbus-daemon", "--session", "--fork", "--print-address=1", "--print-pid=1"});
    auto nl = r.out.find('\n');
    ASSERT_NE(nl, std::string::npos) << r.err;
    m_address = r.out.substr(0, nl);
    m_pid = std::stoi(r.out.substr(nl + 1));
    // Before the first use of the session bus in this process.
    qputenv("DBUS_SESSION_BUS_ADDRESS", QByteArray::fromStdString(m_address));
  }
  void TearDown() override {
    if (m_pid > 0) ::kill(m_pid, SIGTERM);
  }
  std::optional<bool> selectAndWait(const std::string& path) {
    std::optional<bool> result;
    twinsift::platform::Workspace::selectFile(path, "Finder", [&](bool ok) { result = ok; });
    (void)QTest::qWaitFor([&] { return result.has_value(); }, 10000);
    return result;
  }
  std::string m_address;
  int m_pid = -1;
};

TEST_F(Reveal, AsksTheFileManagerThenFallsBackToTheFolder) {
  // Nobody serves FileManager1 yet: the containing folder is opened instead,
  // which the offscreen platform cannot do.
  EXPECT_EQ(selectAndWait("/tmp/some file"), std::optional<bool>(false));

  QDBusConnection fm = QDBusConnection::connectToBus(QString::fromStdString(m_address), "fake-file-manager");
  ASSERT_TRUE(fm.isConnected());
  FakeFileManager fake;
  ASSERT_TRUE(fm.registerObject("/org/freedesktop/FileManager1", &fake, QDBusConnection::ExportAllSlots));
  ASSERT_TRUE(fm.registerService("org.freedesktop.FileManager1"));
  EXPECT_EQ(selectAndWait("/tmp/a b/x\xff%y"), std::optional<bool>(true));
  EXPECT_EQ(fake.shown, QStringList{"file:///tmp/a%20b/x%FF%25y"});  // the very bytes
  EXPECT_EQ(selectAndWait("relative"), std::optional<bool>(false));
  EXPECT_EQ(fake.shown.size(), 1);
  QDBusConnection::disconnectFromBus("fake-file-manager");
}

}  // namespace

#include "RevealTest.moc"
