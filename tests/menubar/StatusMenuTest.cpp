// SPDX-License-Identifier: GPL-3.0-or-later
// The status menu of the running application on real loop mounts, offscreen,
// in both menu forms: widget rows (XEmbed) and plain actions
// (StatusNotifierItem). Needs root for the mounts.
#include <gtest/gtest.h>
#include <sys/statvfs.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>
#include <QToolButton>
#include <QWidgetAction>

#include "LoopMounts.h"
#include "PrivateBus.h"
#include "app/AppDelegate.h"
#include "widgets/Localized.h"
#include "menubar/MenuItemView.h"
#include "platform/MemoryInfo.h"
#include "platform/NotificationCenter.h"
#include "support/FreshSettings.h"
#include "util/UtilityFunction.h"

using namespace twinsift;
using app::AppDelegate;
using menubar::TrayMode;
using menubar::TWVolumeInfo;

namespace {

// Each test follows the same path: mount images, let launch() start the application and wait for
// its first refresh, then compare the menu with the volume list and the mounts. The delegate
// belongs to the fixture, so a test holds only references and pointers into it.
class StatusMenu : public test::LoopMounts, public ::testing::WithParamInterface<TrayMode> {
 protected:
  void SetUp() override {
    if (!test::isRoot()) GTEST_SKIP() << "mounting needs root";
  }
  void TearDown() override {
    // The application goes first, while the settings and memory sources it was launched with still
    // exist. Events still queued are then delivered here and not in the next test. After a skipped
    // SetUp the pointer is null and the reset does nothing.
    delegate.reset();
    QApplication::processEvents();
  }

  // A launched application whose volume list shows the mounts under `home`.
  AppDelegate& launch(const std::vector<std::pair<const char*, platform::DefaultsValue>>& settings = {}) {
    // Stored before the delegate is created, so that construction and launch both see the values.
    for (const auto& [key, value] : settings) platform::UserDefaults::standardUserDefaults().setObject(key, value);
    delegate = std::make_unique<AppDelegate>();
    // The form under test is fixed before the launch calls, which build the menu.
    delegate->setTrayMode(GetParam());
    platform::EjectOptions eject;
    eject.probe = probeOptions();
    eject.useUDisks = false;  // this machine's udisks2, if any, does not know our images
    delegate->setVolumeOptions(eject);
    // A test that wants its own figures fills `memory` before it calls launch(); otherwise the
    // default sources are handed over.
    delegate->setMemorySources(memory);
    delegate->applicationWillFinishLaunching();
    delegate->applicationDidFinishLaunching();
    // An EXPECT, because the ASSERT macros return without a value and cannot be used in a function
    // that returns a reference. On a timeout the test goes on with the failure recorded.
    EXPECT_TRUE(refreshed());
    return *delegate;
  }

  // Waits for the next refresh to be applied (the worker's list is in).
  bool refreshed() {
    // The spy counts only signals emitted after this point. Request a refresh and call this
    // straight after, with no event processing in between, or the signal may be missed and the
    // wait runs its full 20 seconds before returning false.
    QSignalSpy spy(delegate.get(), &AppDelegate::statusMenuRefreshed);
    return spy.wait(20000);
  }
  // Refreshes until `done` holds (a mount notice and its rebuild may take two).
  bool refreshUntil(const std::function<bool()>& done) {
    // The condition is tested before each round, so one that already holds costs no refresh. A
    // refresh that times out ends the loop at once, and the last done() judges the result of the
    // twentieth round.
    for (int i = 0; i < 20 && !done(); ++i) {
      delegate->updateDataForMenuItem();
      if (!refreshed()) return false;
    }
    return done();
  }

  QStringList texts() const {
    QStringList out;
    // Separators are left out, so positions in the result give the order of the visible entries.
    // Widget rows are included, since their actions carry a text too.
    for (QAction* a : delegate->statusMenu()->actions())
      if (!a->isSeparator()) out << a->text();
    return out;
  }
  // Returns null when no listed volume has this mount point. The pointer leads into the delegate's
  // own list, so copy what is needed, such as volRefNumber, before asking for another refresh.
  const TWVolumeInfo* volumeAt(const std::string& path) const {
    for (const auto& v : delegate->volsInfo())
      if (v.volRootDir == path) return &v;
    return nullptr;
  }
  QString label(const char* key) const { return widgets::localized(key); }

  // Members are destroyed in reverse order, so the settings and memory sources declared here
  // outlive the delegate below.
  test::FreshSettings settings{std::make_shared<platform::MemoryDefaultsBackend>()};
  platform::MemorySources memory;
  std::unique_ptr<AppDelegate> delegate;
};

// The result becomes the last part of the test name, where googletest accepts only letters, digits
// and underscores.
std::string modeName(const ::testing::TestParamInfo<TrayMode>& info) {
  return info.param == TrayMode::XEmbed ? "WidgetRows" : "PlainActions";
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Modes, StatusMenu, ::testing::Values(TrayMode::XEmbed, TrayMode::StatusNotifier), modeName);

// The order is checked through positions in texts(): local header, image header, FIRST, SECOND,
// memory row. The images are then unmounted one at a time, to show that the header stays while one
// image is left and goes with the last.
TEST_P(StatusMenu, ImagesAppearUnderTheirHeaderInListOrderAndGoWhenUnmounted) {
  MOUNT_IMAGE_OR_SKIP(first, "FIRST");
  MOUNT_IMAGE_OR_SKIP(second, "SECOND");
  AppDelegate& d = launch();
  const TWVolumeInfo* a = volumeAt(first->path());
  const TWVolumeInfo* b = volumeAt(second->path());
  ASSERT_TRUE(a && b);
  QStringList t = texts();
  const int local = t.indexOf(label("LOCAL_STORAGE"));
  const int images = t.indexOf(label("DISK_IMAGE"));
  // QStringList::indexOf matches a regular expression against the whole entry. That is why the
  // pattern ends in .* and why the separate "Eject FIRST" action is not mistaken for the row.
  const int rowA = t.indexOf(QRegularExpression("^FIRST \u2014 Free .* of .*"));
  const int rowB = t.indexOf(QRegularExpression("^SECOND \u2014 Free .* of .*"));
  // A missing entry has position -1. Once this one is known to be at least 0, the chain of
  // greater-than checks below also proves that the others exist.
  ASSERT_GE(local, 0) << t.join('|').toStdString();
  EXPECT_GT(images, local);
  EXPECT_GT(rowA, images);
  EXPECT_GT(rowB, rowA) << "volume-list order";
  EXPECT_EQ(t.count(label("DISK_IMAGE")), 1) << "one header per class";
  EXPECT_TRUE(d.ejectAllItem()->isEnabled());
  EXPECT_EQ(d.ejectAllItem()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_E));
  EXPECT_GT(t.indexOf(label("FREE_MEMORY")), rowB) << "the memory row comes after the volumes";
  ASSERT_NE(d.fastCleanItem(), nullptr);
  EXPECT_TRUE(d.fastCleanItem()->isEnabled()) << "it opens the fast-clean window";
  if (GetParam() == TrayMode::StatusNotifier) {
    EXPECT_TRUE(t.contains("Eject FIRST"));
    EXPECT_FALSE(d.statusMenu()->actions()[static_cast<int>(images)]->isEnabled()) << "headers are disabled actions";
  } else {
    // In the other form the row is a widget action, the kind that can host a drawn view inside a
    // QMenu.
    EXPECT_NE(qobject_cast<QWidgetAction*>(d.volumeRow(a->volRefNumber)->item), nullptr);
  }

  // The mount notice rebuilds the menu without the image.
  ASSERT_EQ(test::run({"umount", first->path()}).exitCode, 0);
  ASSERT_TRUE(refreshUntil([&] { return texts().indexOf(QRegularExpression("FIRST .*")) < 0; }));
  EXPECT_GE(texts().indexOf(QRegularExpression("SECOND .*")), 0) << texts().join('|').toStdString();
  ASSERT_EQ(test::run({"umount", second->path()}).exitCode, 0);
  ASSERT_TRUE(refreshUntil([&] { return !texts().contains(label("DISK_IMAGE")); }));
  // The machine may have ejectable volumes of its own, so the expected state is worked out from
  // the list. Classes 1 to 4 can be ejected; class 0, a local disk, cannot.
  const bool othersEjectable = std::any_of(d.volsInfo().begin(), d.volsInfo().end(),
                                           [](const auto& v) { return v.volType >= 1 && v.volType <= 4; });
  EXPECT_EQ(d.ejectAllItem()->isEnabled(), othersEjectable);
}

// Reference numbers start at 1, so the fifth volume is 5: the title the
// memory row was once found by.
TEST_P(StatusMenu, FiveVolumesAndTheMemoryRowKeepTheirOwnFiguresAcrossRefreshes) {
  // The mount objects are kept until the test ends, so that the images are still mounted during
  // the refreshes below.
  std::vector<std::unique_ptr<test::Mount>> mounts;
  for (const char* label : {"V1", "V2", "V3", "V4", "V5"}) {
    mounts.push_back(mountImage(label));
    if (!mounts.back()) GTEST_SKIP() << "cannot loop-mount an image here";
  }
  AppDelegate& d = launch();
  // Six means the five images and at least one volume of the machine itself.
  ASSERT_TRUE(refreshUntil([&] { return d.volsInfo().size() >= 6; }));
  // Nothing has changed since the launch, so these two refreshes go over existing rows. A row that
  // picked up another row's figures on the way would show it in the checks below.
  d.updateDataForMenuItem();
  ASSERT_TRUE(refreshed());
  d.updateDataForMenuItem();
  ASSERT_TRUE(refreshed());
  bool sawFive = false;
  for (const auto& m : mounts) {
    const TWVolumeInfo* vol = volumeAt(m->path());
    ASSERT_NE(vol, nullptr);
    sawFive |= vol->volRefNumber == 5;
    const AppDelegate::StatusRow* row = d.volumeRow(vol->volRefNumber);
    ASSERT_NE(row, nullptr);
    struct statvfs st;
    ASSERT_EQ(statvfs(m->path().c_str(), &st), 0);
    // f_blocks counts units of f_frsize bytes: 2560 blocks of 4096 bytes make 10485760. The cast
    // comes before the multiplication, so the product is computed in 64 bits.
    const QString total = QString::fromStdString(util::UtilityFunction::convertVolSpace(uint64_t(st.f_blocks) * st.f_frsize));
    // The names are two characters long, so the first three characters are the name and the space
    // after it, for example "V1 ".
    EXPECT_EQ(row->item->text().left(3), QString::fromStdString(vol->volumeName) + " ");
    EXPECT_TRUE(row->item->text().endsWith(" of " + total)) << row->item->text().toStdString();
    // Only widget rows have a view. The text of the action is checked in both forms.
    if (row->view) {
      EXPECT_EQ(row->view->volumeName(), QString::fromStdString(vol->volumeName));
      EXPECT_EQ(row->view->totalText(), total);
      EXPECT_EQ(row->view->nTotalSize, uint64_t(st.f_blocks) * st.f_frsize);
    }
  }
  EXPECT_TRUE(sawFive) << "a volume with the reference number 5";
  // This is a second reading, taken after the row was filled. The total can be compared exactly,
  // but free memory moves between readings, so further down it is only held to be no larger than
  // the total.
  platform::_MEMORY_INFO mem;
  ASSERT_EQ(platform::getMemoryInfo(&mem), 0);
  const QString memTotal = QString::fromStdString(util::UtilityFunction::covertCleanMemory(mem.totalMem));
  const AppDelegate::StatusRow* memoryRow = d.memoryRow();
  ASSERT_NE(memoryRow, nullptr);
  EXPECT_TRUE(memoryRow->item->text().startsWith("Memory \u2014 ")) << memoryRow->item->text().toStdString();
  EXPECT_TRUE(memoryRow->item->text().endsWith(" available of " + memTotal)) << memoryRow->item->text().toStdString();
  if (memoryRow->view) {
    EXPECT_EQ(memoryRow->view->volumeName(), "Memory");
    EXPECT_EQ(memoryRow->view->nTotalSize, mem.totalMem) << "byte counts carried, not parsed back from texts";
    EXPECT_LE(memoryRow->view->nFreeSize, mem.totalMem);
  }
}

TEST_P(StatusMenu, ARowOpensItsVolumeOrSaysWhyNotAndTheMemoryRowOpensNothing) {
  MOUNT_IMAGE_OR_SKIP(image, "OPENME");
  std::vector<std::string> asked;
  // The notification carries the mount point as a std::string; any_cast throws if the object holds
  // another type.
  platform::NotificationCenter::defaultCenter().addObserver(this, "openFinderWhenClickItems", [&](const auto& n) {
    asked.push_back(std::any_cast<std::string>(n.object));
  });
  AppDelegate& d = launch();
  const TWVolumeInfo* vol = volumeAt(image->path());
  ASSERT_NE(vol, nullptr);
  const AppDelegate::StatusRow* row = d.volumeRow(vol->volRefNumber);
  ASSERT_NE(row, nullptr);
  if (row->view) {
    // The point lies at half the height of a 40 pixel row and well left of the button near its
    // right edge, so the click lands on the row itself.
    QTest::mouseClick(row->view, Qt::LeftButton, {}, QPoint(120, 20));
    QTest::mouseClick(d.memoryRow()->view, Qt::LeftButton, {}, QPoint(120, 20));
  } else {
    row->item->trigger();
    // In the plain form the memory entry is disabled, so there is nothing to trigger.
    EXPECT_FALSE(d.memoryRow()->item->isEnabled());
  }
  // The observer writes into a local vector by reference, so it is taken off before that vector
  // goes out of scope.
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  // Comparing the whole vector proves two things: the volume row asked exactly once, and the
  // memory row added nothing.
  EXPECT_EQ(asked, std::vector<std::string>{image->path()});
  // Offscreen nothing can open a folder: the alert says so.
  ASSERT_NE(d.openFinderAlert(), nullptr);
  EXPECT_EQ(d.openFinderAlert()->text(), label("CANNOT_OPEN_FINDER"));
  EXPECT_EQ(d.openFinderAlert()->icon(), QMessageBox::Critical);
}

TEST_P(StatusMenu, AnEjectRefusedBecauseAChildHoldsAFileIsReportedWithItsReasonAndTheRowStays) {
  MOUNT_IMAGE_OR_SKIP(image, "HELD");
  test::TempDir busDir;
  test::PrivateBus bus(busDir);
  if (!bus.started()) GTEST_SKIP() << "no dbus-daemon";
  const std::string log = busDir / "desktop";
  test::Background desktop({FAKE_DESKTOP, bus.address, log});
  // The desktop must be ready before the application starts, or the notification could be sent
  // with nobody there to log it.
  ASSERT_TRUE(test::waitForLog(log, "ready"));
  ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.address.c_str(), 1);
  // The shell opens the file as descriptor 3 and then replaces itself with sleep. Process id and
  // descriptor both survive the exec, so this one child keeps the mount busy.
  test::Background holder({"/bin/sh", "-c", "exec 3>" + image->path() + "/held && exec sleep 600"});

  AppDelegate& d = launch();
  const TWVolumeInfo* vol = volumeAt(image->path());
  ASSERT_NE(vol, nullptr);
  // Copied out because the refresh below may replace the list that vol points into; the number is
  // used to find the row again.
  const int16_t ref = vol->volRefNumber;
  ASSERT_TRUE(test::waitForLog("/proc/" + std::to_string(holder.pid()) + "/cmdline", "sleep"));
  const AppDelegate::StatusRow* row = d.volumeRow(ref);
  ASSERT_NE(row, nullptr);
  if (row->view) {
    // isVisible() is also false for a child of a hidden row, and the menu was never opened here.
    // The button is therefore required to be visible only when its row is.
    ASSERT_TRUE(row->view->backButton()->isVisible() || !row->view->isVisible());
    row->view->backButton()->click();
    // No events have run since the click, so the row must turn busy within the click itself.
    EXPECT_TRUE(row->view->isBusy());
  } else {
    ASSERT_NE(row->ejectItem, nullptr);
    row->ejectItem->trigger();
    EXPECT_FALSE(row->ejectItem->isEnabled()) << "busy while it ejects";
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return test::readFile(log).find("Notify") != std::string::npos; }, 30000));
  const std::string shown = test::readFile(log);
  EXPECT_NE(shown.find("Notify\tHELD could not be ejected\t"), std::string::npos) << shown;
  EXPECT_NE(shown.find("in use"), std::string::npos) << shown;
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  // The refused eject must leave the mount in place, not detached.
  EXPECT_TRUE(test::isMounted(image->path()));
  d.updateDataForMenuItem();
  ASSERT_TRUE(refreshed());
  // Looked up again, since the earlier pointer may not outlive a refresh.
  row = d.volumeRow(ref);
  ASSERT_NE(row, nullptr) << "the row stays";
  if (row->view) {
    EXPECT_FALSE(row->view->isBusy());
    EXPECT_TRUE(row->view->backButton()->isEnabled());
  } else {
    EXPECT_TRUE(row->ejectItem->isEnabled());
    EXPECT_EQ(row->ejectItem->text(), "Eject HELD");
  }
}

TEST_P(StatusMenu, FreeMemorySaysWhatItDoesAndComesBackAtOnceWhenNothingCanBeFreed) {
  test::TempDir fixtures;
  // 100 MiB available of 2 GiB: below the margin, so no child starts.
  memory = {fixtures.write("meminfo", "MemTotal: 2097152 kB\nMemFree: 51200 kB\nMemAvailable: 102400 kB\n"),
            fixtures.write("vmstat", "pgfault 1\n")};
  // Counts the notifications, so that one click can be shown to send exactly one.
  int clicks = 0;
  platform::NotificationCenter::defaultCenter().addObserver(this, "cleanMemoryClickAction", [&](const auto&) { ++clicks; });
  test::LogCapture log;
  AppDelegate& d = launch();
  const AppDelegate::StatusRow* row = d.memoryRow();
  ASSERT_NE(row, nullptr);
  // The figures come from MemAvailable, not MemFree: 102400 kB / 1024 = 100.00 MB, and 2097152 kB
  // / 1024 / 1024 = 2.00 GB. MemFree would have given 50.00 MB.
  EXPECT_EQ(row->item->text(), "Memory \u2014 100.00 MB available of 2.00 GB");
  if (row->view) {
    ASSERT_NE(row->view->cleanMemoryButton(), nullptr);
    // Its place in the row: 13 x 14 at x 255, 10 above the bottom edge.
    EXPECT_TRUE(row->view->cleanMemoryButton()->geometry().contains(QRect(255, 40 - 10 - 14, 13, 14)));
    EXPECT_FALSE(row->view->backButton()->isVisible());
    EXPECT_TRUE(row->view->cleanMemoryButton()->toolTip().contains("drops caches"));
    row->view->cleanMemoryButton()->click();
    EXPECT_FALSE(row->view->isBusy()) << "nothing was started: the row is back at once";
  } else {
    ASSERT_NE(d.freeMemoryItem(), nullptr);
    EXPECT_TRUE(d.freeMemoryItem()->toolTip().contains("drops caches"));
    d.freeMemoryItem()->trigger();
    // Checked with no events run in between, so the action must be usable again by the time
    // trigger() returns.
    EXPECT_TRUE(d.freeMemoryItem()->isEnabled());
  }
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(log.contains("clean Memory"));
  EXPECT_TRUE(log.contains("nothing can be freed"));
}

TEST_P(StatusMenu, TheStoredPreferenceDecidesWhetherTheIconShowsAtLaunch) {
  struct Row {
    bool hidden;
    bool visible;
  } rows[] = {{false, true}, {true, false}};
  for (const auto& r : rows) {
    // The value is stored as text, and "true" under this key means hidden, whatever the key's name
    // suggests.
    AppDelegate& d = launch({{"TWShowStatusItem", r.hidden ? std::string("true") : std::string("false")}});
    EXPECT_EQ(d.statusItem() && d.statusItem()->isVisible(), r.visible) << r.hidden;
    // The posted flag means hide. In the first row the icon starts out visible, so true is posted
    // and it must vanish; the second row goes the other way.
    platform::NotificationCenter::defaultCenter().post("setStatusBarHidden", r.visible);
    EXPECT_EQ(d.statusItem() && d.statusItem()->isVisible(), !r.visible) << r.hidden;
    // launch() creates the new delegate before the assignment destroys the old one. Without this
    // reset two applications would exist for a moment.
    delegate.reset();
  }
}
