// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop's volume mount and unmount announcements, built on the mount
// table: a volume that joins the list of shown volumes (VolumeProbe.h) is
// announced as mounted, one that leaves it as unmounted. Hidden mounts (tmpfs,
// binds, pseudo file systems) are not announced.
//
// Announcements go to the notifier's own notification centre, posted on the
// main thread (MainThread::async), with the user info
//   "NSWorkspaceVolumeLocalizedNameKey"  the volume's display name (std::string)
//   "NSDevicePath"                       its mount point (std::string)
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "platform/MountTableWatcher.h"
#include "platform/NotificationCenter.h"
#include "platform/VolumeProbe.h"

namespace twinsift::platform {

inline constexpr const char* kDidMountNotification = "TWWorkspaceDidMountNotification";
inline constexpr const char* kDidUnmountNotification = "TWWorkspaceDidUnmountNotification";
inline constexpr const char* kVolumeLocalizedNameKey = "NSWorkspaceVolumeLocalizedNameKey";
inline constexpr const char* kDevicePathKey = "NSDevicePath";

class MountNotifier {
 public:
  explicit MountNotifier(VolumeProbeOptions options = VolumeProbeOptions::system());
  ~MountNotifier();

  // Where the announcements are posted; shared so that a posting already
  // queued on the main thread still finds it after the notifier is gone.
  const std::shared_ptr<NotificationCenter>& notificationCenter() const { return m_center; }
  bool isWatching() const { return m_watcher && m_watcher->isWatching(); }

 private:
  struct Shown {
    std::string name, path;
  };
  // Mount ID, device and path: the kernel reuses a freed mount ID at once.
  using Key = std::tuple<int, unsigned, unsigned, std::string>;
  std::map<Key, Shown> shownVolumes(const std::vector<MountEntry>& table) const;
  void tableChanged(const std::vector<MountEntry>& table);

  VolumeProbeOptions m_options;
  std::shared_ptr<NotificationCenter> m_center = std::make_shared<NotificationCenter>();
  std::mutex m_mutex;
  std::map<Key, Shown> m_shown;
  std::unique_ptr<MountTableWatcher> m_watcher;
};

}  // namespace twinsift::platform
