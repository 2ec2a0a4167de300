// SPDX-License-Identifier: GPL-3.0-or-later
// Which mounts are volumes a user cares about, and what kind each one is.
//
// The list follows what a Linux file manager's sidebar shows, plus "/":
//  - hidden: pseudo file systems (proc, sysfs, tmpfs, overlay, ...), binds
//    (ROOT other than "/", or a device already mounted earlier in the table),
//    /boot and below, /snap/*, paths with a component that starts with ".",
//    mounts marked x-gvfs-hide (in /run/mount/utab or /etc/fstab), and block
//    devices udev marks UDISKS_IGNORE;
//  - shown: "/", /media/*, /run/media/$USER/*, mounts below $HOME, network
//    mounts anywhere, and mounts marked x-gvfs-show;
//  - everything else (/mnt/x, /srv, a container's /etc/hosts) is hidden.
//
// The facts about a block device come from sysfs (and udev's database when it
// is there): whether its whole disk is optical, a loop device (a disk image),
// removable media, or sits behind a USB, FireWire or Thunderbolt port. Nothing
// here touches the mounted file system itself, so a dead network server cannot
// hang these calls (sizes are read separately, see SpaceProbe.h).
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/MountTable.h"

namespace twinsift::platform {

// Where the facts are read from; tests point the paths at fixtures.
struct VolumeProbeOptions {
  std::string mountInfoPath = kMountInfoPath;
  std::string sysRoot = "/sys";
  std::string utabPath = "/run/mount/utab";
  std::string fstabPath = "/etc/fstab";
  std::string home;  // the user's home folder; empty: XdgDirs::home()
  std::string user;  // the user's login name; empty: from the password entry
  bool useUdev = true;  // read udev's database (only meaningful with the real /sys)

  // The defaults with home and user filled in from the environment.
  static VolumeProbeOptions system();
  void fillFromEnvironment();
};

bool isPseudoFileSystem(const MountEntry& m);
bool isNetworkFileSystem(const std::string& fsType);
bool isFuseFileSystem(const std::string& fsType);

// What the kernel and udev say about the block device behind a mount.
struct BlockFacts {
  bool found = false;        // sysfs knows the device
  unsigned major = 0, minor = 0;
  std::string name;          // kernel name of the mounted device ("sdb1", "loop0p1")
  std::string diskName;      // its whole disk ("sdb", "loop0"); == name for a whole-disk mount
  std::string sysPath;       // canonical sysfs folder of the whole disk
  bool optical = false;      // sr*, SCSI type 5 or ID_CDROM
  bool loop = false;         // a loop device: a mounted image
  bool removableMedia = false;  // the disk's removable flag
  bool externalBus = false;  // behind USB / FireWire / Thunderbolt, or a port marked removable
  bool udisksIgnore = false;
  std::string label;         // file-system label from udev, decoded
  std::string backingFile;   // of a loop device
};

// The block device a mount stands on: MAJ:MIN, or for file systems that show
// an anonymous device (btrfs) the device node named as SOURCE.
BlockFacts probeBlockDevice(const MountEntry& m, const VolumeProbeOptions& opt);
// Facts of a whole disk or partition by kernel name ("sr0"); found=false when
// sysfs does not know it.
BlockFacts probeBlockDeviceByName(const std::string& name, const VolumeProbeOptions& opt);

// Whether a whole disk's sysfs folder is an optical drive (sr*, SCSI type 5,
// or udev's ID_CDROM).
bool isOpticalDisk(const std::string& diskSysPath, const VolumeProbeOptions& opt);

// Mount points marked x-gvfs-hide / x-gvfs-show in utab and fstab (libmount).
struct GvfsMarks {
  std::set<std::string> hide, show;
};
GvfsMarks readGvfsMarks(const VolumeProbeOptions& opt);

// Indexes into `table` of the mounts to list, "/" first and the rest in the
// table's order. `facts` (parallel to `table`, may be empty) saves probing
// twice; when empty the function probes block devices itself.
std::vector<size_t> visibleMounts(const std::vector<MountEntry>& table, const VolumeProbeOptions& opt,
                                  const GvfsMarks& marks, const std::vector<BlockFacts>& facts = {});

// The volume parameters the classification reads, in the shape the rest of
// the program expects: a network flag, three attribute bits and the kernel
// name of the device. vMVersion is below 3 when nothing is known about the
// device (no block device behind the mount, or no sysfs): the attributes are
// then 0.
struct VolParms {
  int16_t vMVersion = 0;
  uint32_t vMServerAdr = 0;  // non-zero for a network file system
  uint32_t vMExtendedAttributes = 0;
  std::string vMDeviceID;    // "sdb1", "sr0", "loop3"; empty without a block device
};
inline constexpr uint32_t kVolIsEjectable = 1u << 0;
inline constexpr uint32_t kVolIsRemovable = 1u << 25;
inline constexpr uint32_t kVolIsOnExternalBus = 1u << 27;

// Fills `parms` for a mount; false (with -errno in `status`) when the mount
// names a block device that sysfs no longer knows (it went away meanwhile).
// The mount on "/" is never marked ejectable or removable: it cannot be
// unmounted while the system runs, whatever its medium.
bool getVolumeParms(const MountEntry& m, const BlockFacts& facts, const VolumeProbeOptions& opt, VolParms& parms,
                    int& status);

// The theme icon of a volume class (0 local ... 4 image), freedesktop naming.
const char* volumeIconName(int volType);

// The name to show: the file-system label, else the mount point's last
// component; "/" without a label is "File System".
std::string volumeDisplayName(const MountEntry& m, const BlockFacts& facts);

}  // namespace twinsift::platform
