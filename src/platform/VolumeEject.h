// SPDX-License-Identifier: GPL-3.0-or-later
// Ejecting a mounted volume: unmount it and, where the medium allows, eject
// it or power its drive off.
//
// First through udisks2 (system bus): Filesystem.Unmount until the device
// has no mount point left (one call removes one), then Loop.Delete for an
// image, or Drive.Eject when the drive is ejectable and Drive.PowerOff when
// it can be powered off. When udisks2 is not running or does not know the
// mount, the system tools do it: fusermount3 -u for FUSE, umount as root,
// gio mount -u (then umount, which serves "user" fstab entries) otherwise.
// A loop device that does not clear itself is detached after the unmount.
//
// Success means the mount is really gone from the mount table; the call
// blocks its thread until then, a refusal, or the time-out.
#pragma once

#include <chrono>
#include <string>

#include "platform/MountTable.h"
#include "platform/VolumeProbe.h"

namespace twinsift::platform {

inline constexpr std::chrono::milliseconds kEjectTimeout{120000};

struct EjectResult {
  bool ok = false;
  int status = 0;       // 0, or a negative errno: -EBUSY, -EACCES, -ECANCELED, -ETIMEDOUT, -EIO ...
  std::string message;  // for the user, when !ok
};

struct EjectOptions {
  VolumeProbeOptions probe;  // mount table and sysfs to use
  std::chrono::milliseconds timeout = kEjectTimeout;
  bool useUDisks = true;
  std::string busAddress;  // empty: the system bus
};

EjectResult ejectMount(const MountEntry& mount, const EjectOptions& options);

}  // namespace twinsift::platform
