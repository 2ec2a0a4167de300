// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/MountNotifier.h"

#include "platform/MainThread.h"

namespace twinsift::platform {

// Turns each new mount table into mount and unmount announcements by comparing its visible volumes
// with the previous set in m_shown. The constructor holds m_mutex while the watcher starts and the
// first set is stored. tableChanged, called on the watcher's thread, takes the same lock before it
// compares, then hands its postings to MainThread::async and stores the new set.
MountNotifier::MountNotifier(VolumeProbeOptions options) : m_options(std::move(options)) {
  std::vector<MountEntry> initial;
  std::lock_guard lock(m_mutex);  // the first change waits for the first snapshot
  m_watcher = std::make_unique<MountTableWatcher>([this](const auto& table) { tableChanged(table); }, &initial,
                                                  m_options.mountInfoPath);
  m_shown = shownVolumes(initial);
}

// Stops and joins the watching thread while the members that tableChanged uses still exist.
MountNotifier::~MountNotifier() { m_watcher.reset(); }

std::map<MountNotifier::Key, MountNotifier::Shown> MountNotifier::shownVolumes(const std::vector<MountEntry>& table) const {
  std::map<Key, Shown> shown;
  GvfsMarks marks = readGvfsMarks(m_options);
  for (size_t i : visibleMounts(table, m_options, marks)) {
    const MountEntry& m = table[i];
    shown[{m.mountId, m.major, m.minor, m.mountPoint}] = {volumeDisplayName(m, probeBlockDevice(m, m_options)), m.mountPoint};
  }
  return shown;
}

void MountNotifier::tableChanged(const std::vector<MountEntry>& table) {
  std::map<Key, Shown> now = shownVolumes(table);
  std::lock_guard lock(m_mutex);
  auto post = [center = m_center](const char* name, const Shown& v) {
    UserInfo info{{kVolumeLocalizedNameKey, v.name}, {kDevicePathKey, v.path}};
    MainThread::async([center, name, info] { center->post(name, {}, info); });
  };
  // Unmounts go out before mounts, so when one volume replaces another at a path, the mount is
  // announced last. Only keys are compared: a changed display name alone posts nothing.
  for (const auto& [id, v] : m_shown)
    if (!now.count(id)) post(kDidUnmountNotification, v);
  for (const auto& [id, v] : now)
    if (!m_shown.count(id)) post(kDidMountNotification, v);
  m_shown = std::move(now);
}

}  // namespace twinsift::platform
