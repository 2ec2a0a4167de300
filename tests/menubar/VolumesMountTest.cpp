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
#include "support/TestSupport.h"
#include "util/UtilityFunction.h"

using namespace twinsift;
using namespace twinsift::menubar;
using namespace std::chrono_literals;

namespace {

bool isMounted(const std::string& path) {
  std::vector<platform::MountEntry> table;
  platform::readMountTable(table);
  return std::any_of(table.begin(), table.end(), [&](const auto& m) { return m.mountPoint == path; });
}

// Mounts at `mountPoint` and unmounts (lazily if need be) when it goes.
class Mount {
 public:
  Mount(std::vector<std::string> mountArgs, std::string mountPoint) : m_point(std::move(mountPoint)) {
    test::makeDirs(m_point);
    mountArgs.insert(mountArgs.begin(), "mount");
    mountArgs.push_back(m_point);
    auto r = test::run(mountArgs);
    m_ok = r.exitCode == 0 && isMounted(m_point);
    m_error = r.err;
  }
  ~Mount() {
    while (isMounted(m_point))
      if (test::run({"umount", "-l", m_point}).exitCode != 0) break;
  }
  bool ok() const { return m_ok; }
  const std::string& error() const { return m_error; }
  const std::string& path() const { return m_point; }

 private:
  std::string m_point;
  bool m_ok = false;
  std::string m_error;
};

// A child process that runs until the object goes.
class Background {
 public:
  explicit Background(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    if (posix_spawn(&m_pid, args[0], nullptr, nullptr, args.data(), environ) != 0) m_pid = -1;
  }
  ~Background() {
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGTERM);
    ::waitpid(m_pid, nullptr, 0);
  }
  bool started() const { return m_pid > 0; }

 private:
  pid_t m_pid = -1;
};

// A private bus with the stand-in udisks2 serving one device.
class FakeUDisks2 {
 public:
  FakeUDisks2(const test::TempDir& dir, const platform::BlockFacts& device, bool busy) {
    address = "unix:path=" + dir / "bus";
    log = dir / "calls";
    std::string conf = dir.write("bus.conf",
        "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
        "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
        "<busconfig><type>session</type><listen>" + address + "</listen><auth>EXTERNAL</auth>"
        "<policy context=\"default\"><allow user=\"*\"/><allow own=\"*\"/>"
        "<allow send_destination=\"*\"/><allow receive_sender=\"*\"/></policy></busconfig>\n");
    m_bus = std::make_unique<Background>(
        std::vector<std::string>{platform::findSystemTool("dbus-daemon"), "--nofork", "--config-file=" + conf});
    std::vector<std::string> args{FAKE_UDISKS, address, device.name,
                                  std::to_string(device.major) + ":" + std::to_string(device.minor), log};
    if (busy) args.push_back("busy");
    m_service = std::make_unique<Background>(args);
    for (int i = 0; i < 400 && !ready(); ++i) ::usleep(25000);
  }
  bool ready() const { return test::readFile(log).find("ready") != std::string::npos; }
  std::string calls() const { return test::readFile(log); }

  std::string address, log;

 private:
  std::unique_ptr<Background> m_bus, m_service;
};

class VolumesOnRealMounts : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::isRoot()) GTEST_SKIP() << "mounting needs root";
    opt = platform::VolumeProbeOptions::system();
    opt.home = home.path();  // mounts below this folder are listed
  }

  // An ext4 image of 16 MiB with a label, loop-mounted at home/<label>.
  std::unique_ptr<Mount> mountImage(const std::string& label) {
    std::string image = images / (label + ".img");
    if (test::run({"truncate", "-s", "16M", image}).exitCode != 0 ||
        test::run({"mkfs.ext4", "-q", "-F", "-L", label, image}).exitCode != 0)
      return nullptr;
    auto m = std::make_unique<Mount>(std::vector<std::string>{"-o", "loop", image}, home / label);
    if (!m->ok()) return nullptr;
    return m;
  }

  platform::EjectOptions ejectOptions() const {
    platform::EjectOptions e;
    e.probe = opt;
    return e;
  }

  static platform::MountEntry mountAt(const std::string& path) {
    std::vector<platform::MountEntry> table;
    platform::readMountTable(table);
    auto it = std::find_if(table.begin(), table.end(), [&](const auto& m) { return m.mountPoint == path; });
    return it == table.end() ? platform::MountEntry{} : *it;
  }

  const TWVolumeInfo* find(std::vector<TWVolumeInfo>& vols, const std::string& path) {
    auto it = std::find_if(vols.begin(), vols.end(), [&](const auto& v) { return v.volRootDir == path; });
    return it == vols.end() ? nullptr : &*it;
  }

  test::TempDir images;  // declared before the mounts' folder: removed after them
  test::TempDir home;
  platform::VolumeProbeOptions opt;
};

#define MOUNT_IMAGE_OR_SKIP(var, label)                          \
  auto var = mountImage(label);                                  \
  if (!var) GTEST_SKIP() << "cannot loop-mount an image here"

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
  const int16_t ref = vol->volRefNumber;
  EXPECT_NE(ref, 0);
  EXPECT_EQ(find(info.getAllVolsInfo(), image->path())->volRefNumber, ref) << "the number stays with the mount";

  EXPECT_TRUE(VolumesManager(ejectOptions()).ejectSingleVolume(ref));
  EXPECT_FALSE(isMounted(image->path()));
  EXPECT_EQ(find(info.getAllVolsInfo(), image->path()), nullptr);
  // The loop device let go of the image.
  auto loops = test::run({"losetup", "-j", images / "TWVOL.img"});
  EXPECT_EQ(loops.out, "");
}

TEST_F(VolumesOnRealMounts, ABusyVolumeStaysAndTheFailureIsLogged) {
  MOUNT_IMAGE_OR_SKIP(image, "BUSY");
  int fd = ::open((image->path() + "/held").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  VolumesInfo info(opt);
  const TWVolumeInfo* vol = find(info.volsArray, image->path());
  ASSERT_NE(vol, nullptr);
  test::LogCapture log;
  auto result = VolumesManager(ejectOptions()).ejectVolume(vol->volRefNumber);
  ::close(fd);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.status, -EBUSY);
  EXPECT_NE(result.message.find("in use"), std::string::npos) << result.message;
  EXPECT_TRUE(isMounted(image->path()));
  EXPECT_TRUE(log.contains("Eject the volume " + std::to_string(vol->volRefNumber) + " failed result: -16"));
}

TEST_F(VolumesOnRealMounts, EjectAllReportsAFailureAndEjectsTheRest) {
  MOUNT_IMAGE_OR_SKIP(busy, "ONE");
  MOUNT_IMAGE_OR_SKIP(free, "TWO");
  // Eject-all must not touch anything of the machine's own.
  VolumesInfo info(opt);
  for (const auto& v : info.volsArray)
    if (v.bCanEject && v.volRootDir != busy->path() && v.volRootDir != free->path())
      GTEST_SKIP() << "an ejectable volume of this machine is mounted: " << v.volRootDir;
  int fd = ::open((busy->path() + "/held").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  VolumesManager manager(ejectOptions());
  EXPECT_EQ(manager.ejectAllVolumes(), 1);
  EXPECT_TRUE(isMounted(busy->path()));
  EXPECT_FALSE(isMounted(free->path()));
  ::close(fd);
  EXPECT_EQ(manager.ejectAllVolumes(), 0);
  EXPECT_FALSE(isMounted(busy->path()));
  EXPECT_EQ(manager.ejectAllVolumes(), -1);
}

TEST_F(VolumesOnRealMounts, TheWatcherAnnouncesOneMountAndOneUnmountButNoHiddenMount) {
  auto main = std::make_shared<platform::ManualMainThread>();
  platform::MainThread::setExecutor(main);
  struct Seen {
    std::string name, path;
    bool onMain;
  };
  std::vector<Seen> mounted, unmounted;
  int token = 0;
  auto& center = platform::NotificationCenter::defaultCenter();
  auto record = [&](std::vector<Seen>& into) {
    return [&into](const platform::Notification& n) {
      into.push_back({n.info<std::string>("NSWorkspaceVolumeLocalizedNameKey"), n.info<std::string>("NSDevicePath"),
                      platform::MainThread::isMainThread()});
    };
  };
  center.addObserver(&token, kVolumeMountNotification, record(mounted));
  center.addObserver(&token, kVolumeUnmountNotification, record(unmounted));
  struct Cleanup {
    int* token;
    ~Cleanup() {
      platform::NotificationCenter::defaultCenter().removeObserver(token);
      platform::MainThread::setExecutor(nullptr);
    }
  } cleanup{&token};

  auto watcher = std::make_unique<WatchMountUnmount>(opt);
  {
    Mount scratch({"-t", "tmpfs", "tmpfs"}, home / "scratch");  // hidden: never announced
    ASSERT_TRUE(scratch.ok()) << scratch.error();
    auto image = mountImage("WATCHED");
    ASSERT_NE(image, nullptr);
    ASSERT_TRUE(main->drainUntil([&] { return !mounted.empty(); }, 10s));
    ASSERT_EQ(test::run({"umount", image->path()}).exitCode, 0);
    ASSERT_TRUE(main->drainUntil([&] { return !unmounted.empty(); }, 10s));
  }
  main->drainUntil([] { return false; }, 600ms);  // anything late would show up now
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
  FakeUDisks2 udisks(busDir, platform::probeBlockDevice(mount, opt), false);
  ASSERT_TRUE(udisks.ready());
  VolumesInfo info(opt);
  const TWVolumeInfo* vol = find(info.volsArray, image->path());
  ASSERT_NE(vol, nullptr);
  platform::EjectOptions eject = ejectOptions();
  eject.busAddress = udisks.address;
  auto result = VolumesManager(eject).ejectVolume(vol->volRefNumber);
  EXPECT_TRUE(result.ok) << result.message;
  EXPECT_FALSE(isMounted(image->path()));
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
  auto result = platform::ejectMount(mount, eject);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.status, -EBUSY);
  EXPECT_NE(result.message.find("in use"), std::string::npos) << result.message;
  EXPECT_TRUE(isMounted(image->path())) << "the tools must not unmount what udisks2 refused";
  EXPECT_EQ(udisks.calls(), "ready\nUnmount\n");
}

TEST(VolumesManager, OpeningAnEmptyPathAsksNobody) {
  int calls = 0;
  std::string opened;
  VolumesManager::setFolderOpener([&](const std::string& p) {
    ++calls;
    opened = p;
    return true;
  });
  VolumesManager manager;
  EXPECT_FALSE(manager.openVolRootDir(""));
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(manager.openVolRootDir("/media/ann//USB/./"));
  EXPECT_EQ(opened, "/media/ann/USB");
  VolumesManager::setFolderOpener(nullptr);
  EXPECT_FALSE(manager.openVolRootDir("/media/ann/USB"));
}
