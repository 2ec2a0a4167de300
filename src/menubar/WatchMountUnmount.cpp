// SPDX-License-Identifier: GPL-3.0-or-later
#include "menubar/WatchMountUnmount.h"

namespace twinsift::menubar {

// Relays mount and unmount announcements from the notifier's own centre to the default one, under
// the program's names. The constructor must fetch wsnc from the notifier before
// registerNotifications(), which adds its observers there.
WatchMountUnmount::WatchMountUnmount() : WatchMountUnmount(platform::VolumeProbeOptions::system()) {}

WatchMountUnmount::WatchMountUnmount(platform::VolumeProbeOptions options)
    : m_notifier(std::make_unique<platform::MountNotifier>(std::move(options))) {
  wsnc = m_notifier->notificationCenter();
  registerNotifications();
}

WatchMountUnmount::~WatchMountUnmount() {
  // The notifier goes first, then the observers, whose lambdas hold this. wsnc shares ownership of
  // the centre, which therefore still exists for removeObserver().
  m_notifier.reset();
  wsnc->removeObserver(this);
}

void WatchMountUnmount::registerNotifications() {
  wsnc->addObserver(this, platform::kDidMountNotification, [this](const auto& n) { mountedVolume(n); });
  wsnc->addObserver(this, platform::kDidUnmountNotification, [this](const auto& n) { unmountedVolume(n); });
}

void WatchMountUnmount::mountedVolume(const platform::Notification& notification) {
  platform::NotificationCenter::defaultCenter().post(kVolumeMountNotification, this, notification.userInfo);
}

void WatchMountUnmount::unmountedVolume(const platform::Notification& notification) {
  platform::NotificationCenter::defaultCenter().post(kVolumeUnmountNotification, this, notification.userInfo);
}

}  // namespace twinsift::menubar
