// SPDX-License-Identifier: GPL-3.0-or-later
// The tray as a StatusNotifierItem, on a private session bus with a stand-in
// watcher that reports a host: the menu Qt exports over dbusmenu lists each
// volume with its figures as plain items, and a "clicked" event on a row asks
// to open its mount point.
#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>

#include "LoopMounts.h"
#include "XSession.h"
#include "app/AppDelegate.h"
#include "platform/NotificationCenter.h"
#include "support/FreshSettings.h"

using namespace twinsift;
using app::AppDelegate;

namespace {

// One item of a dbusmenu layout: (ia{sv}av).
struct MenuNode {
  int id = 0;
  QVariantMap properties;
  std::vector<MenuNode> children;
  QString label() const { return properties.value("label").toString(); }
  // A dbusmenu item may leave out properties that have their default value, and enabled defaults
  // to true, so a missing entry counts as enabled.
  bool enabled() const { return properties.value("enabled", true).toBool(); }
};

// Reads one item and, by recursion, everything below it. The reads must follow the order of the
// signature: id, property map, then the array of children.
void readNode(const QDBusArgument& arg, MenuNode& node) {
  arg.beginStructure();
  arg >> node.id >> node.properties;
  arg.beginArray();
  while (!arg.atEnd()) {
    // Each child arrives wrapped in a variant. Its content is a structure Qt has no registered
    // type for, so it comes out as another QDBusArgument that the same function can read.
    QDBusVariant child;
    arg >> child;
    MenuNode c;
    readNode(child.variant().value<QDBusArgument>(), c);
    node.children.push_back(std::move(c));
  }
  arg.endArray();
  arg.endStructure();
}

// Walks depth first and puts a parent before its children, so the result keeps the order of the
// menu. The root itself is not added.
void flatten(const MenuNode& node, std::vector<MenuNode>& out) {
  for (const auto& c : node.children) {
    out.push_back(c);
    flatten(c, out);
  }
}

class StatusNotifierTray : public test::LoopMounts {
 protected:
  void SetUp() override {
    if (!test::session()) GTEST_SKIP() << "no X server and session bus here (Xvfb, dbus-daemon)";
    if (!test::isRoot()) GTEST_SKIP() << "mounting needs root";
  }
  test::FreshSettings settings{std::make_shared<platform::MemoryDefaultsBackend>()};
};

}  // namespace

TEST_F(StatusNotifierTray, TheExportedMenuListsEachVolumeAndAClickOnARowAsksToOpenIt) {
  MOUNT_IMAGE_OR_SKIP(image, "SNIVOL");
  std::vector<std::string> opened;
  platform::NotificationCenter::defaultCenter().addObserver(this, "openFinderWhenClickItems", [&](const auto& n) {
    opened.push_back(std::any_cast<std::string>(n.object));
  });
  AppDelegate d;
  platform::EjectOptions eject;
  eject.probe = probeOptions();
  d.setVolumeOptions(eject);
  d.applicationWillFinishLaunching();
  // Connected before the launch is finished, so the first refresh cannot be missed.
  QSignalSpy refreshed(&d, &AppDelegate::statusMenuRefreshed);
  d.applicationDidFinishLaunching();
  // The form is not set by this test: the application has to choose it itself from the session it
  // finds.
  ASSERT_EQ(d.trayMode(), menubar::TrayMode::StatusNotifier);
  ASSERT_TRUE(refreshed.wait(20000));

  // The item registered itself with the watcher under a service name.
  std::string service;
  ASSERT_TRUE(QTest::qWaitFor([&] {
    const std::string log = test::readFile(test::session()->desktopLog);
    auto at = log.find("Item\t");
    if (at == std::string::npos) return false;
    // The 5 skips "Item" and the tab. With "Item\t:1.7\n" at position 0 the newline is at 9, so 9
    // - 0 - 5 = 4 characters are taken: ":1.7".
    service = log.substr(at + 5, log.find('\n', at) - at - 5);
    return true;
  }, 15000));
  QDBusConnection bus = QDBusConnection::sessionBus();
  // The item is served by this very thread: wait for answers with events running.
  auto call = [&](const QDBusMessage& m) {
    // The call gives up after 10 seconds and the wait below lasts 12, so an unanswered call has
    // ended with an error before its reply is read.
    QDBusPendingCall pending = bus.asyncCall(m, 10000);
    (void)QTest::qWaitFor([&] { return pending.isFinished(); }, 12000);
    return pending.reply();
  };
  auto layout = [&] {
    QDBusMessage get = QDBusMessage::createMethodCall(QString::fromStdString(service), "/MenuBar",
                                                      "com.canonical.dbusmenu", "GetLayout");
    // Parent 0 is the root, depth -1 asks for the whole tree, and an empty name list asks for all
    // properties.
    get << 0 << -1 << QStringList();
    QDBusMessage reply = call(get);
    MenuNode root;
    // A good reply holds the layout revision and then the root item. After an error the root stays
    // empty, the list comes back empty, and the polling below tries again.
    if (reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 2)
      readNode(reply.arguments()[1].value<QDBusArgument>(), root);
    std::vector<MenuNode> items;
    flatten(root, items);
    return items;
  };
  std::vector<MenuNode> items;
  const MenuNode* row = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] {
    items = layout();
    // row points into items, which the line above has just replaced, so the old pointer is dropped
    // before the new list is searched.
    row = nullptr;
    for (const auto& i : items)
      if (i.label().startsWith("SNIVOL \u2014 Free ")) row = &i;
    return row != nullptr;
  }, 15000));
  QStringList labels;
  for (const auto& i : items) labels << i.label();
  const QString all = labels.join('|');
  EXPECT_TRUE(row->label().contains(" of ")) << row->label().toStdString();
  EXPECT_TRUE(labels.contains("Eject SNIVOL")) << all.toStdString();
  for (const auto& i : items) {
    if (i.label() == "Disk Images and Other Media" || i.label() == "Local Disks") {
      EXPECT_FALSE(i.enabled()) << "a header";
    }
    if (i.label() == "Eject All") {
      EXPECT_TRUE(i.enabled());
    }
    if (i.label() == "Fast Clean\u2026") {
      EXPECT_FALSE(i.enabled());
    }
  }
  EXPECT_TRUE(std::any_of(items.begin(), items.end(), [](const MenuNode& i) {
    return i.label().startsWith("Memory \u2014 ") && i.label().contains(" available of ");
  })) << all.toStdString();

  // A refresh changes the texts in place: the same ids.
  const int rowId = row->id;
  d.updateDataForMenuItem();
  ASSERT_TRUE(refreshed.wait(20000));
  items = layout();
  EXPECT_TRUE(std::any_of(items.begin(), items.end(), [&](const MenuNode& i) {
    return i.id == rowId && i.label().startsWith("SNIVOL ");
  }));

  QDBusMessage click = QDBusMessage::createMethodCall(QString::fromStdString(service), "/MenuBar",
                                                      "com.canonical.dbusmenu", "Event");
  // The arguments are item id, event name, event data and timestamp. The data must be wrapped as a
  // variant and the timestamp must be unsigned to match the signature of the method.
  click << rowId << QString("clicked") << QVariant::fromValue(QDBusVariant(0)) << 0u;
  call(click);
  // The reply to the event does not prove that the click has been handled, so the test keeps
  // events running until the request arrives.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !opened.empty(); }, 10000));
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  EXPECT_EQ(opened, std::vector<std::string>{image->path()});
}
