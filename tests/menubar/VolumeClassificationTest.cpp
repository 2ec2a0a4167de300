// SPDX-License-Identifier: GPL-3.0-or-later
// Which mounts are listed and how each one is classified, from mount-table
// lines and a small sysfs tree built in a temporary folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include "menubar/VolumesInfo.h"
#include "platform/MountTable.h"
#include "platform/VolumeProbe.h"
#include "support/TestSupport.h"

using namespace twinsift;
using namespace twinsift::platform;
using twinsift::menubar::VolumesInfo;

namespace {

// A sysfs tree: devices under their buses, /dev/block/MAJ:MIN and
// /class/block/NAME links to them.
class FakeSysfs {
 public:
  // The link folders are made first, because symlink() does not create missing parents.
  explicit FakeSysfs(const test::TempDir& dir) : m_root(dir.mkdir("sys")) {
    test::makeDirs(m_root + "/dev/block");
    test::makeDirs(m_root + "/class/block");
    test::makeDirs(m_root + "/bus/usb");
  }
  const std::string& root() const { return m_root; }

  // A whole disk at `devicePath` (below devices/) with a "block" folder.
  std::string disk(const std::string& devicePath, const std::string& name, const std::string& dev,
                   const std::string& removable = "0") {
    // The returned folder is what partition() expects as its parent. For sda it ends in
    // "/block/sda", and sda1 then lies directly inside it.
    std::string dir = m_root + "/devices/" + devicePath + "/block/" + name;
    test::makeDirs(dir);
    put(dir + "/dev", dev);
    put(dir + "/removable", removable);
    link(dir, name, dev);
    return dir;
  }
  // A partition lies inside the folder of its disk, as in the real sysfs, so going one level up
  // leads from the partition to the whole device. The "partition" file tells the two apart.
  std::string partition(const std::string& diskDir, const std::string& name, const std::string& dev) {
    std::string dir = diskDir + "/" + name;
    test::makeDirs(dir);
    put(dir + "/dev", dev);
    put(dir + "/partition", "1");
    link(dir, name, dev);
    return dir;
  }
  // The "subsystem" link is what marks a folder as a device on the USB bus. Disks created below
  // this path have it as an ancestor.
  void usbDevice(const std::string& devicePath) {
    std::string dir = m_root + "/devices/" + devicePath;
    test::makeDirs(dir);
    ::symlink((m_root + "/bus/usb").c_str(), (dir + "/subsystem").c_str());
  }
  void put(const std::string& path, const std::string& text) {
    // Creates the parent folders too, so an attribute can be placed on a device that has no folder
    // yet.
    test::makeDirs(path.substr(0, path.rfind('/')));
    FILE* f = fopen(path.c_str(), "w");
    fputs((text + "\n").c_str(), f);
    fclose(f);
  }

 private:
  // Makes a device reachable by number and by name: for sda1, dev/block/8:1 and class/block/sda1
  // lead to the same folder.
  void link(const std::string& dir, const std::string& name, const std::string& dev) {
    ::symlink(dir.c_str(), (m_root + "/dev/block/" + dev).c_str());
    ::symlink(dir.c_str(), (m_root + "/class/block/" + name).c_str());
  }
  std::string m_root;
};

// Rows that are not listed carry -1 and false as fillers; the test stops before it compares them.
struct Row {
  const char* line;
  bool listed;
  int volType;  // when listed
  bool canEject;
};

// Builds one imaginary machine for all the tests. The options point the probe at this tree and
// these tables, so the disks of the real machine play no part.
class VolumeClassification : public ::testing::Test {
 protected:
  void SetUp() override {
    // The helper is a local, but the files it writes belong to the `dir` member and remain after
    // it is gone.
    FakeSysfs sys(dir);
    const std::string ata = "pci0000:00/0000:00:1f.2/ata1/host0/target0:0:0/0:0:0:0";
    std::string sda = sys.disk(ata, "sda", "8:0");
    // Gives sda1 the number 8:1 and so on up to sda8 with 8:8.
    for (int i = 1; i <= 8; ++i) sys.partition(sda, "sda" + std::to_string(i), "8:" + std::to_string(i));
    // 8:9 is in the table but not in sysfs: a device that went away.
    sys.usbDevice("pci0000:00/0000:00:14.0/usb1/1-1");
    // This disk has a USB device among its ancestors and is also marked removable itself; its
    // partition is expected in class 1.
    sys.partition(sys.disk("pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.0/host6/target6:0:0/6:0:0:0", "sdb", "8:16", "1"),
                  "sdb1", "8:17");
    // Here the PCI device above the disk is marked removable, while the disk's own attribute stays
    // "0". The disk must be recognised as external through its ancestor alone.
    sys.put(sys.root() + "/devices/pci0000:00/0000:00:1c.0/0000:05:00.0/removable", "removable");
    sys.partition(sys.disk("pci0000:00/0000:00:1c.0/0000:05:00.0/nvme/nvme1/nvme1n1", "sdc", "8:32"), "sdc1",
                  "8:33");
    std::string sr = sys.disk("pci0000:00/0000:00:1f.2/ata2/host1/target1:0:0/1:0:0:0", "sr0", "11:0", "1");
    std::string cd = sys.disk("pci0000:00/0000:00:1f.2/ata3/host2/target2:0:0/2:0:0:0", "sdz", "65:144", "1");
    sys.put(cd + "/device/type", "5");  // an optical drive by its SCSI type, whatever its name
    std::string loop = m_root(sys) + "/devices/virtual/block/loop0";
    test::makeDirs(loop + "/loop");
    sys.put(loop + "/dev", "7:0");
    sys.put(loop + "/removable", "0");
    // A loop device backed by a file. Its partition is mounted at /run/media/ann/image and is
    // expected in class 4.
    sys.put(loop + "/loop/backing_file", "/srv/images/disk.img");
    ::symlink(loop.c_str(), (sys.root() + "/dev/block/7:0").c_str());
    ::symlink(loop.c_str(), (sys.root() + "/class/block/loop0").c_str());
    sys.partition(loop, "loop0p1", "259:0");
    // The card is removable but has no USB device or removable port above it, so it is expected in
    // class 4 and not among the external disks of class 1.
    sys.partition(sys.disk("pci0000:00/0000:00:1e.0/mmc_host/mmc0/mmc0:0001", "mmcblk0", "179:0", "1"),
                  "mmcblk0p1", "179:1");

    opt.sysRoot = sys.root();
    opt.home = "/home/ann";
    opt.user = "ann";
    // Device facts then come from the tree above and not from the udev database of the machine
    // running the tests.
    opt.useUdev = false;
    // Hides /media/hidden, which would otherwise be in a place where mounts are listed.
    opt.utabPath = dir.write("utab", "SRC=/dev/sda5 TARGET=/media/hidden ROOT=/ OPTS=x-gvfs-hide\n");
    // The first entry shows a mount outside the usual places, the second hides one inside them.
    // The second names a UUID while the mount table has /dev/sda8, so the two can be matched only
    // by mount point.
    opt.fstabPath = dir.write("fstab",
                              "/dev/sda6 /srv/shown ext4 defaults,x-gvfs-show 0 2\n"
                              "UUID=1234 /media/hidden2 ext4 defaults,x-gvfs-hide 0 2\n");
  }
  static std::string m_root(const FakeSysfs& s) { return s.root(); }

  test::TempDir dir;
  VolumeProbeOptions opt;
};

// One table: every line is one mount of the same machine.
const Row kRows[] = {  // listed, class, can eject
    {"28 1 8:1 / / rw,relatime - ext4 /dev/sda1 rw", true, 0, false},
    {"22 28 0:21 / /proc rw - proc proc rw", false, -1, false},
    {"23 28 0:22 / /sys rw - sysfs sysfs rw", false, -1, false},
    {"26 28 0:24 / /home/ann/scratch rw - tmpfs tmpfs rw", false, -1, false},
    {"27 28 0:25 / /home/ann/merged rw - overlay overlay rw", false, -1, false},
    {"29 28 0:26 / /home/ann/auto rw - autofs systemd-1 rw", false, -1, false},
    {"40 28 8:17 / /media/ann/USB\\040STICK rw - vfat /dev/sdb1 rw", true, 1, true},
    {"41 28 8:17 / /home/ann/again rw - vfat /dev/sdb1 rw", false, -1, false},             // the same device again
    {"42 28 8:1 /home/ann/src /home/ann/bind rw - ext4 /dev/sda1 rw", false, -1, false},    // a bind of a folder
    {"43 28 8:2 / /boot rw - ext4 /dev/sda2 rw", false, -1, false},
    {"44 43 8:3 / /boot/efi rw - vfat /dev/sda3 rw", false, -1, false},
    {"45 28 7:0 / /snap/core/123 ro - squashfs /dev/loop0 ro", false, -1, false},
    {"46 28 259:0 / /run/media/ann/image rw - ext4 /dev/loop0p1 rw", true, 4, true},
    {"47 28 11:0 / /media/cdrom ro - iso9660 /dev/sr0 ro", true, 2, true},
    {"48 28 65:144 / /media/dvd ro - udf /dev/sdz ro", true, 2, true},
    {"49 28 0:50 / /mnt/share rw - nfs4 server:/export rw", true, 3, true},
    {"50 28 0:51 / /home/ann/remote rw - fuse.sshfs ann@host: rw", true, 3, true},
    {"51 28 0:52 / /srv/smb rw - cifs //nas/share rw", true, 3, true},
    {"52 28 8:33 / /media/tb rw - ext4 /dev/sdc1 rw", true, 1, true},            // behind a removable port
    {"53 28 179:1 / /media/sd rw - vfat /dev/mmcblk0p1 rw", true, 4, true},      // removable media, internal reader
    {"54 28 8:4 / /mnt/data rw - ext4 /dev/sda4 rw", false, -1, false},                     // not a place a sidebar shows
    {"55 28 8:5 / /media/hidden rw - ext4 /dev/sda5 rw", false, -1, false},                 // x-gvfs-hide in utab
    {"56 28 8:6 / /srv/shown rw - ext4 /dev/sda6 rw", true, 0, false},           // x-gvfs-show in fstab
    {"57 28 8:7 / /home/ann/.local/disk rw - ext4 /dev/sda7 rw", false, -1, false},         // hidden component
    {"58 28 8:8 / /run/media/bob/other rw - ext4 /dev/sda8 rw", false, -1, false},          // another user's media
    {"59 28 8:8 / /media/hidden2 rw - ext4 /dev/sda8 rw", false, -1, false},                // x-gvfs-hide in fstab
    {"60 28 0:27 / /media/a\\011b\\134c rw - nfs srv:/x rw", true, 3, true},
    {"61 28 8:9 / /media/gone rw - ext4 /dev/sdy1 rw", false, -1, false},                   // device vanished: no parms
    {"62 28 0:28 / /home/ann/virt rw - virtiofs share rw", true, 0, false},      // no block device: local
};

}  // namespace

// Joins the lines into one table because some results depend on other rows: the second mount of
// 8:17 is left out only because the first is already there.
TEST_F(VolumeClassification, Table) {
  std::string text;
  for (const Row& r : kRows) text += std::string(r.line) + "\n";
  const auto table = parseMountInfo(text);
  // The loop below uses one index for both the parsed table and kRows, so a line dropped by the
  // parser would shift every later comparison.
  ASSERT_EQ(table.size(), std::size(kRows));
  // The result holds indices into the table, not mounts.
  const auto visible = visibleMounts(table, opt, readGvfsMarks(opt));
  EXPECT_EQ(visible.front(), 0u) << "the start-up volume comes first";

  opt.mountInfoPath = dir.write("mountinfo", "");  // nothing to enumerate at construction
  VolumesInfo info(opt);
  test::LogCapture log;
  for (size_t i = 0; i < table.size(); ++i) {
    SCOPED_TRACE(kRows[i].line);
    const bool shown = std::find(visible.begin(), visible.end(), i) != visible.end();
    VolParms parms;
    int status = 0;
    const bool parmsOk = getVolumeParms(table[i], probeBlockDevice(table[i], opt), opt, parms, status);
    // A mount has to pass both steps. /media/gone is in a place that is shown, but its device 8:9
    // has no folder in the tree, so no parameters can be had for it.
    EXPECT_EQ(shown && parmsOk, kRows[i].listed);
    if (!kRows[i].listed) continue;
    EXPECT_EQ(info.getVolumeType(parms), kRows[i].volType);
    // An optical volume, class 2, counts as ejectable even when its flags alone do not say so.
    bool canEject = VolumesInfo::getVolEjectFlag(parms, table[i].mountPoint) || info.getVolumeType(parms) == 2;
    EXPECT_EQ(canEject, kRows[i].canEject);
  }
  // This message is logged for a device name that cannot be found, so its absence shows that each
  // device looked up during the loop was known.
  EXPECT_FALSE(log.contains("IOServiceGetMatchingService"));
}

TEST_F(VolumeClassification, NamesComeFromTheMountPointWithoutALabel) {
  // The mount table writes a space as the octal escape \040. It must be decoded before the last
  // path component is used as the name.
  auto usb = *parseMountInfoLine("40 28 8:17 / /media/ann/USB\\040STICK rw - vfat /dev/sdb1 rw");
  EXPECT_EQ(volumeDisplayName(usb, probeBlockDevice(usb, opt)), "USB STICK");
  // The root path has no last component to use, so it gets a fixed name.
  auto root = *parseMountInfoLine("28 1 8:1 / / rw - ext4 /dev/sda1 rw");
  EXPECT_EQ(volumeDisplayName(root, probeBlockDevice(root, opt)), "File System");
  // A file system label takes precedence over the mount point: the same mount is now called
  // "Backup".
  BlockFacts labelled;
  labelled.label = "Backup";
  EXPECT_EQ(volumeDisplayName(usb, labelled), "Backup");
}

TEST_F(VolumeClassification, OpticalProbeWalksToTheWholeMediumAndLogsUnknownNames) {
  opt.mountInfoPath = dir.write("mountinfo", "");
  VolumesInfo info(opt);
  EXPECT_TRUE(info.volCDorDVD("sr0"));
  // The probe also leaves its answer in this member, besides returning it.
  EXPECT_TRUE(info.bVolIsCDorDVD);
  // A partition is judged by the whole device it lies on: sdb for sdb1 and loop0 for loop0p1,
  // neither of them optical.
  EXPECT_FALSE(info.volCDorDVD("sdb1"));
  EXPECT_FALSE(info.volCDorDVD("loop0p1"));
  test::LogCapture log;
  // No such device is in the tree. This and the empty name below both give false, but each logs
  // its own message, so the log tells the two cases apart.
  EXPECT_FALSE(info.volCDorDVD("sdq9"));
  EXPECT_TRUE(log.contains("IOServiceGetMatchingService returned IO_OBJECT_NULL."));
  EXPECT_FALSE(info.volCDorDVD(""));
  EXPECT_TRUE(log.contains("IOBSDNameMatching returned a NULL dictionary."));
}

TEST(VolumeParms, VersionBelowThreeMeansNoAttributes) {
  VolParms p;
  p.vMVersion = 2;
  // All three flags are set but the version is 2, so they must read as 0. Raising the version to 3
  // below, with the flags untouched, makes them count.
  p.vMExtendedAttributes = kVolIsEjectable | kVolIsRemovable | kVolIsOnExternalBus;
  EXPECT_EQ(VolumesInfo::getVolParmsInfoExtendedAttributes(p), 0);
  EXPECT_FALSE(VolumesInfo::volIsRemovable(p) || VolumesInfo::volIsEjectable(p) || VolumesInfo::volIsExtendBus(p));
  p.vMVersion = 3;
  EXPECT_TRUE(VolumesInfo::volIsRemovable(p) && VolumesInfo::volIsEjectable(p) && VolumesInfo::volIsExtendBus(p));
  // The version is still 3 here, so the flag is read; being removable is not enough by itself to
  // make a volume ejectable.
  p.vMExtendedAttributes = kVolIsRemovable;  // an image that is removable but not ejectable
  EXPECT_FALSE(VolumesInfo::getVolEjectFlag(p, "/x"));
}
