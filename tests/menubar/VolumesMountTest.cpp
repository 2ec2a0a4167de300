// SPDX-License-Identifier: GPL-3.0-or-later
// Volumes on real mounts: loop-mounted ext4 images and tmpfs under a
// temporary "home" folder. Needs root (and a kernel that lets us mount);
// skipped otherwise. Everything mounted here is unmounted again, also when a
// test fails.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>

#include "menubar/VolumesInfo.h"
#include "menubar/VolumesManager.h"
#include "menubar/WatchMountUnmount.h"
#include "platform/MainThread.h"
#include "platform/MountTable.h"
#include "platform/ChildProcess.h"
#include "platform/NotificationCenter.h"
#include "LoopMounts.h"
#include "PrivateBus.h"
#include "support/TestSupport.h"
#include "util/UtilityFunction.h"

using namespace twinsift;
using namespace twinsift::menubar;
using namespace std::chrono_literals;

namespace {

// A private bus with the stand-in udisks2 serving one device.
class FakeUDisks2 {
 public:
  // Waits for the service to write "ready" to its log, so a test can send calls right after
  // construction. The service is told which device to serve by name and by "major:minor", so loop
  // device 3, whose major number is 7, goes in as "7:3".
  FakeUDisks2(const test::TempDir& dir, const platform::BlockFacts& device, bool busy) : m_bus(dir) {
    address = m_bus.address;
    log = dir / "calls";
    std::vector<std::string> args{FAKE_UDISKS, address, device.name,
                                  std::to_string(device.major) + ":" + std::to_string(device.minor), log};
    // The extra argument makes the service turn down the unmount, which the refusal test sees as
    // -EBUSY and a log without "Delete".
    if (busy) args.push_back("busy");
    m_service = std::make_unique<test::Background>(args);
    test::waitForLog(log, "ready");
  }
  // The constructor drops the result of its wait, so a test has to assert this before it relies on
  // the service.
  bool ready() const { return test::readFile(log).find("ready") != std::string::npos; }
  std::string calls() const { return test::readFile(log); }

  std::string address, log;

 private:
  test::PrivateBus m_bus;
  // Declared after m_bus and so destroyed before it: the service goes first, then the bus it is
  // connected to.
  std::unique_ptr<test::Background> m_service;
};

// Each test hands the same probe options to the enumeration (VolumesInfo) and, through
// ejectOptions(), to the eject, so both judge a mount by the same rules.
class VolumesOnRealMounts : public test::LoopMounts {
 protected:
  void SetUp() override {
    // A skip in SetUp() also keeps the test body from running, so no body sees opt without the
    // probed values.
    if (!test::isRoot()) GTEST_SKIP() << "mounting needs root";
    opt = probeOptions();
  }

  // The bus address is left at its default; the UDisks2 tests set it on their own copy.
  platform::EjectOptions ejectOptions() const {
    platform::EjectOptions e;
    e.probe = opt;
    return e;
  }

  // Reads the mount table anew on each call and returns a copy, because the table is local. A path
  // that is not mounted gives a default entry, not an error.
  static platform::MountEntry mountAt(const std::string& path) {
    std::vector<platform::MountEntry> table;
    platform::readMountTable(table);
    auto it = std::find_if(table.begin(), table.end(), [&](const auto& m) { return m.mountPoint == path; });
    return it == table.end() ? platform::MountEntry{} : *it;
  }

  // The pointer leads into the vector itself, so it must not be used after a later enumeration has
  // refilled that vector. Null means the path is not listed.
  const TWVolumeInfo* find(std::vector<TWVolumeInfo>& vols, const std::string& path) {
    auto it = std::find_if(vols.begin(), vols.end(), [&](const auto& v) { return v.volRootDir == path; });
    return it == vols.end() ? nullptr : &*it;
  }

  platform::VolumeProbeOptions opt;
};

}  // namespace

TEST_F(VolumesOnRealMounts, ALoopImageIsListedAsAnImageWithItsSizesAndGoesAfterEject) {
  MOUNT_IMAGE_OR_SKIP(image, "TWVOL");
  VolumesInfo info(opt);
  auto& vols = info.getAllVolsInfo();
  ASSERT_FALSE(vols.empty());
  EXPECT_TRUE(vols.front().bIsDefaultVol);
  EXPECT_EQ(vols.front().volRootDir, "/");
  const TWVolumeInfo* vol = find(vols, image->path());
  ASSERT_NE(vol, nullptr);
  struct statvfs st;
  ASSERT_EQ(statvfs(image->path().c_str(), &st), 0);
  // f_blocks counts units of f_frsize bytes: 3000 blocks of 4096 bytes make 12,288,000, which
  // would pass the floor checked next. The cast keeps the product in 64 bits.
  EXPECT_EQ(vol->nTotalSize, uint64_t(st.f_blocks) * st.f_frsize);
  EXPECT_GT(vol->nTotalSize, 10'000'000u);
  EXPECT_LE(vol->nFreeSize, vol->nTotalSize);
  EXPECT_EQ(vol->totalSpace, util::UtilityFunction::convertVolSpace(vol->nTotalSize));
  EXPECT_EQ(vol->freeSpace, util::UtilityFunction::convertVolSpace(vol->nFreeSize));
  EXPECT_EQ(vol->volType, kVolumeImage);
  EXPECT_TRUE(vol->bCanEject);
  EXPECT_FALSE(vol->bIsDefaultVol);
  EXPECT_EQ(vol->volumeName, "TWVOL");
  EXPECT_EQ(vol->volIcon, "media-removable");
  // Copied out because the enumeration two lines down may rewrite the entry vol points to.
  const int16_t ref = vol->volRefNumber;
  EXPECT_NE(ref, 0);
  EXPECT_EQ(find(info.getAllVolsInfo(), image->path())->volRefNumber, ref) << "the number stays with the mount";

  // This manager is a new object that shares nothing with info here, so the number alone must be
  // enough to find the mount.
  EXPECT_TRUE(VolumesManager(ejectOptions()).ejectSingleVolume(ref));
  EXPECT_FALSE(test::isMounted(image->path()));
  EXPECT_EQ(find(info.getAllVolsInfo(), image->path()), nullptr);
  // The loop device let go of the image.
  auto loops = test::run({"losetup", "-j", images / "TWVOL.img"});
  // losetup -j prints a line for each loop device backed by the file, so empty output means none
  // is left.
  EXPECT_EQ(loops.out, "");
}

TEST_F(VolumesOnRealMounts, ABusyVolumeStaysAndTheFailureIsLogged) {
  MOUNT_IMAGE_OR_SKIP(image, "BUSY");
  // A file open for writing makes the kernel refuse the unmount with EBUSY. O_CLOEXEC keeps
  // programs started meanwhile from inheriting the descriptor, so the one close() below really
  // frees the volume.
  int fd = ::open((image->path() + "/held").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  VolumesInfo info(opt);
  const TWVolumeInfo* vol = find(info.volsArray, image->path());
  ASSERT_NE(vol, nullptr);
  test::LogCapture log;
  auto result = VolumesManager(ejectOptions()).ejectVolume(vol->volRefNumber);
  ::close(fd);
  // The descriptor is closed by now, so the image can be unmounted at the end of the test whatever
  // the checks say.
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.status, -EBUSY);
  EXPECT_NE(result.message.find("in use"), std::string::npos) << result.message;
  EXPECT_TRUE(test::isMounted(image->path()));
  // The -16 in the log text is -EBUSY on Linux, the same value as result.status.
  EXPECT_TRUE(log.contains("Eject the volume " + std::to_string(vol->volRefNumber) + " failed result: -16"));
}

TEST_F(VolumesOnRealMounts, EjectAllReportsAFailureAndEjectsTheRest) {
  MOUNT_IMAGE_OR_SKIP(busy, "ONE");
  MOUNT_IMAGE_OR_SKIP(free, "TWO");
  // Eject-all must not touch anything of the machine's own.
  VolumesInfo info(opt);
  // Besides protecting the machine's volumes, this makes the return values below exact: ONE and
  // TWO are the only volumes ejectAllVolumes() can act on.
  for (const auto& v : info.volsArray)
    if (v.bCanEject && v.volRootDir != busy->path() && v.volRootDir != free->path())
      GTEST_SKIP() << "an ejectable volume of this machine is mounted: " << v.volRootDir;
  int fd = ::open((busy->path() + "/held").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  VolumesManager manager(ejectOptions());
  // ONE is held open and TWO is not, so the result is 1 and TWO must be gone all the same,
  // whichever of them is tried first.
  EXPECT_EQ(manager.ejectAllVolumes(), 1);
  EXPECT_TRUE(test::isMounted(busy->path()));
  EXPECT_FALSE(test::isMounted(free->path()));
  ::close(fd);
  // With the descriptor closed the same manager ejects ONE and returns 0. The next call finds
  // nothing to eject and returns -1, which keeps "nothing there" apart from "all went well".
  EXPECT_EQ(manager.ejectAllVolumes(), 0);
  EXPECT_FALSE(test::isMounted(busy->path()));
  EXPECT_EQ(manager.ejectAllVolumes(), -1);
}

TEST_F(VolumesOnRealMounts, TheWatcherAnnouncesOneMountAndOneUnmountButNoHiddenMount) {
  auto main = std::make_shared<platform::ManualMainThread>();
  // Must be set before the watcher exists: its notifications then queue up until this thread
  // drains them, which is what the onMain checks rely on.
  platform::MainThread::setExecutor(main);
  struct Seen {
    std::string name, path;
    bool onMain;
  };
  std::vector<Seen> mounted, unmounted;
  int token = 0;
  auto& center = platform::NotificationCenter::defaultCenter();
  // The inner lambda's reference binds to the vector passed in, not to the parameter, so the
  // observer stays valid after record() has returned.
  auto record = [&](std::vector<Seen>& into) {
    return [&into](const platform::Notification& n) {
      into.push_back({n.info<std::string>("NSWorkspaceVolumeLocalizedNameKey"), n.info<std::string>("NSDevicePath"),
                      platform::MainThread::isMainThread()});
    };
  };
  // The address of token only identifies the observer; its value is not used. Both registrations
  // share it, so one removeObserver() ends both.
  center.addObserver(&token, kVolumeMountNotification, record(mounted));
  center.addObserver(&token, kVolumeUnmountNotification, record(unmounted));
  // Runs when an ASSERT leaves the test early too. It is declared after the two vectors and before
  // the watcher, so the watcher goes first, then the observers, and only then the vectors they
  // write to.
  struct Cleanup {
    int* token;
    ~Cleanup() {
      platform::NotificationCenter::defaultCenter().removeObserver(token);
      platform::MainThread::setExecutor(nullptr);
    }
  } cleanup{&token};

  // Started before anything is mounted here. Mounts that are there already, such as "/", must not
  // be announced, or the count of one below would fail.
  auto watcher = std::make_unique<WatchMountUnmount>(opt);
  {
    test::Mount scratch({"-t", "tmpfs", "tmpfs"}, home / "scratch");  // hidden: never announced
    ASSERT_TRUE(scratch.ok()) << scratch.error();
    auto image = mountImage("WATCHED");
    ASSERT_NE(image, nullptr);
    // Waiting for the mount before unmounting gives the watcher time to see the volume; a mount
    // that came and went at once could be missed.
    ASSERT_TRUE(main->drainUntil([&] { return !mounted.empty(); }, 10s));
    // Unmounted with the plain tool rather than through VolumesManager, so the watcher has to
    // notice a change made by another program.
    ASSERT_EQ(test::run({"umount", image->path()}).exitCode, 0);
    ASSERT_TRUE(main->drainUntil([&] { return !unmounted.empty(); }, 10s));
  }
  // The condition is never true, so this drains for the full 600 ms. The scratch mount has left
  // its scope by now, so a wrong announcement of its end would be counted as well.
  main->drainUntil([] { return false; }, 600ms);  // anything late would show up now
  // The watcher goes first and the queue is drained once more after it, so nothing can be added to
  // the vectors while they are checked.
  watcher.reset();
  main->drain();
  ASSERT_EQ(mounted.size(), 1u);
  ASSERT_EQ(unmounted.size(), 1u);
  EXPECT_EQ(mounted[0].name, "WATCHED");
  EXPECT_EQ(mounted[0].path, home / "WATCHED");
  EXPECT_TRUE(mounted[0].onMain);
  EXPECT_EQ(unmounted[0].name, "WATCHED");
  EXPECT_EQ(unmounted[0].path, home / "WATCHED");
  EXPECT_TRUE(unmounted[0].onMain);
}

TEST_F(VolumesOnRealMounts, UDisks2UnmountsTheFileSystemThenDeletesTheLoopDevice) {
  if (platform::findSystemTool("dbus-daemon").empty()) GTEST_SKIP() << "no dbus-daemon";
  MOUNT_IMAGE_OR_SKIP(image, "VIADBUS");
  const platform::MountEntry mount = mountAt(image->path());
  test::TempDir busDir;
  // The device is probed while the image is still mounted, since its facts are looked up from the
  // mount entry.
  FakeUDisks2 udisks(busDir, platform::probeBlockDevice(mount, opt), false);
  ASSERT_TRUE(udisks.ready());
  VolumesInfo info(opt);
  const TWVolumeInfo* vol = find(info.volsArray, image->path());
  ASSERT_NE(vol, nullptr);
  platform::EjectOptions eject = ejectOptions();
  eject.busAddress = udisks.address;
  auto result = VolumesManager(eject).ejectVolume(vol->volRefNumber);
  EXPECT_TRUE(result.ok) << result.message;
  EXPECT_FALSE(test::isMounted(image->path()));
  // Comparing the whole log proves both the order and the number of calls: one Unmount, then one
  // Delete, and no retry.
  EXPECT_EQ(udisks.calls(), "ready\nUnmount\nDelete\n");
}

TEST_F(VolumesOnRealMounts, UDisks2RefusingABusyDeviceIsReportedAndNotWorkedAround) {
  if (platform::findSystemTool("dbus-daemon").empty()) GTEST_SKIP() << "no dbus-daemon";
  MOUNT_IMAGE_OR_SKIP(image, "REFUSED");
  const platform::MountEntry mount = mountAt(image->path());
  test::TempDir busDir;
  FakeUDisks2 udisks(busDir, platform::probeBlockDevice(mount, opt), true);
  ASSERT_TRUE(udisks.ready());
  platform::EjectOptions eject = ejectOptions();
  eject.busAddress = udisks.address;
  // Ejects by mount entry, without an enumeration or a volume number in between.
  auto result = platform::ejectMount(mount, eject);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.status, -EBUSY);
  EXPECT_NE(result.message.find("in use"), std::string::npos) << result.message;
  EXPECT_TRUE(test::isMounted(image->path())) << "the tools must not unmount what udisks2 refused";
  // After a refused Unmount there must be no Delete, as the loop device still carries the mounted
  // file system.
  EXPECT_EQ(udisks.calls(), "ready\nUnmount\n");
}

TEST(VolumesManager, OpeningAnEmptyPathAsksNobody) {
  int calls = 0;
  std::string opened;
  // The opener is static and so shared by all managers. This one refers to locals of the test, so
  // it has to be removed before the test ends.
  VolumesManager::setFolderOpener([&](const std::string& p) {
    ++calls;
    opened = p;
    return true;
  });
  VolumesManager manager;
  EXPECT_FALSE(manager.openVolRootDir(""));
  EXPECT_EQ(calls, 0);
  // The path is tidied before the opener sees it: the double slash, the "." part and the trailing
  // slash all go.
  EXPECT_TRUE(manager.openVolRootDir("/media/ann//USB/./"));
  EXPECT_EQ(opened, "/media/ann/USB");
  VolumesManager::setFolderOpener(nullptr);
  // With no opener set, even a good path gives false.
  EXPECT_FALSE(manager.openVolRootDir("/media/ann/USB"));
}

// A file system whose server stops answering (its FUSE daemon stopped, as a
// dead network server would be): the status menu's enumeration keeps it,
// without sizes, so that it can still be unmounted; others leave it out.
TEST_F(VolumesOnRealMounts, AVolumeThatStopsAnsweringStaysListedWithoutSizesWhereAsked) {
  const std::string fuse2fs = platform::findSystemTool("fuse2fs");
  if (fuse2fs.empty() || !test::exists("/dev/fuse")) GTEST_SKIP() << "no fuse2fs or /dev/fuse";
  const std::string image = images / "stall.img", point = home / "STALL";
  ASSERT_EQ(test::run({"truncate", "-s", "16M", image}).exitCode, 0);
  // -F is needed because the target is a regular file and not a block device.
  ASSERT_EQ(test::run({"mkfs.ext4", "-q", "-F", "-L", "STALL", image}).exitCode, 0);
  test::makeDirs(point);
  // -f keeps fuse2fs in the foreground, so the pid held here is that of the process serving the
  // mount, the one to stop below.
  auto daemon = std::make_unique<test::Background>(std::vector<std::string>{fuse2fs, "-f", image, point});
  struct Resume {  // the daemon must run again before it can be unmounted and reaped
    pid_t pid;
    std::string point;
    std::unique_ptr<test::Background>& daemon;
    // The order matters: continue the daemon, detach the mount, then let go of the process. Since
    // resume is declared after daemon, this runs before daemon's own destructor, also when an
    // ASSERT fails.
    ~Resume() {
      ::kill(pid, SIGCONT);
      test::run({"umount", "-l", point});
      daemon.reset();
    }
  } resume{daemon->pid(), point, daemon};
  // Waits at most 400 times 25 ms, which is 10 seconds, for the mount to appear.
  for (int i = 0; i < 400 && !test::isMounted(point); ++i) ::usleep(25000);
  ASSERT_TRUE(test::isMounted(point));
  // SIGSTOP cannot be caught. The daemon stays alive and the mount stays in the table, but
  // requests to it get no answer.
  ASSERT_EQ(::kill(daemon->pid(), SIGSTOP), 0);

  VolumesInfo keeping(opt);  // its first enumeration waits out the probe
  // The constructor has already enumerated without this flag, so it takes effect only with the
  // getAllVolsInfo() call that follows.
  keeping.keepVolumesWithoutAnswer = true;
  auto& kept = keeping.getAllVolsInfo();
  const TWVolumeInfo* vol = find(kept, point);
  ASSERT_NE(vol, nullptr);
  EXPECT_TRUE(vol->bSizeUnknown);
  // The zero is a placeholder: bSizeUnknown tells it from a real size, and the texts show a dash
  // instead of a number.
  EXPECT_EQ(vol->nTotalSize, 0u);
  EXPECT_EQ(vol->totalSpace, "\u2014");
  EXPECT_EQ(vol->freeSpace, "\u2014");
  // The number must be real, since ejecting goes by it.
  EXPECT_NE(vol->volRefNumber, 0);
  ASSERT_FALSE(kept.empty());
  EXPECT_EQ(kept.front().volRootDir, "/") << "the others are still there";
  EXPECT_FALSE(kept.front().bSizeUnknown);

  VolumesInfo plain(opt);
  EXPECT_EQ(find(plain.volsArray, point), nullptr);
}
