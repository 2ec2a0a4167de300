// SPDX-License-Identifier: GPL-3.0-or-later
// One mounted volume as the status menu shows it.
#pragma once

#include <cstdint>
#include <string>

namespace twinsift::menubar {

// Volume classes (volType) and the key of the menu group that titles them.
enum VolumeClass : int32_t {
  kVolumeUnclassified = -1,
  kVolumeLocal = 0,      // "LOCAL_STORAGE"
  kVolumeExternal = 1,   // "EXTERNAL_STORAGE": USB, FireWire, Thunderbolt
  kVolumeOptical = 2,    // "SUPER_DRIVER": CD, DVD, BD
  kVolumeNetwork = 3,    // "NETWOR_STORAGE"
  kVolumeImage = 4,      // "DISK_IMAGE": loop-mounted images and other removable media
};

struct TWVolumeInfo {
  int16_t volRefNumber = 0;  // our reference number for the mount, the key to eject it
  int32_t volType = kVolumeUnclassified;
  bool bIsDefaultVol = false;  // mounted on "/"
  std::string volumeName;
  std::string freeSpace;   // convertVolSpace text of nFreeSize
  std::string totalSpace;  // convertVolSpace text of nTotalSize
  std::string volRootDir;  // mount point (path bytes)
  std::string volIcon;     // freedesktop theme icon name; the UI turns it into an image
  bool bCanEject = false;
  uint64_t nTotalSize = 0;
  uint64_t nFreeSize = 0;
  // The size probe did not answer in time (a network server that is gone):
  // sizes 0, texts "—". Listed only by a VolumesInfo that keeps such volumes.
  bool bSizeUnknown = false;
};

}  // namespace twinsift::menubar
