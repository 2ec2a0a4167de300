// SPDX-License-Identifier: GPL-3.0-or-later
// Turns the desktop's volume announcements into the program's own:
// "TWVolumeMount" and "TWVolumeUnmount" on the default notification centre,
// posted on the main thread, object the watcher, with the announcement's user
// info unchanged ("NSWorkspaceVolumeLocalizedNameKey": the volume's name,
// "NSDevicePath": its mount point; std::string values).
#pragma once

#include <memory>

#include "platform/MountNotifier.h"
#include "platform/NotificationCenter.h"

namespace twinsift::menubar {

inline constexpr const char* kVolumeMountNotification = "TWVolumeMount";
inline constexpr const char* kVolumeUnmountNotification = "TWVolumeUnmount";

class WatchMountUnmount {
 public:
  WatchMountUnmount();
  explicit WatchMountUnmount(platform::VolumeProbeOptions options);
  // Stops watching and removes the observations.
  ~WatchMountUnmount();
  WatchMountUnmount(const WatchMountUnmount&) = delete;
  WatchMountUnmount& operator=(const WatchMountUnmount&) = delete;

  void registerNotifications();
  void mountedVolume(const platform::Notification& notification);
  void unmountedVolume(const platform::Notification& notification);

  // The announcements' own centre (not the default one).
  std::shared_ptr<platform::NotificationCenter> wsnc;

 private:
  std::unique_ptr<platform::MountNotifier> m_notifier;
};

}  // namespace twinsift::menubar
