// SPDX-License-Identifier: GPL-3.0-or-later
#include "menubar/VolumesManager.h"

#include <cerrno>
#include <filesystem>
#include <mutex>
#include <thread>

#include "menubar/VolumesInfo.h"
#include "platform/MainThread.h"
#include "platform/MountTable.h"
#include "platform/SystemLog.h"
#include "platform/VolumeRefNumbers.h"

namespace twinsift::menubar {
namespace {

// Ejects volumes by reference number and opens their folders through an installed callback. The
// eject methods all end in ejectVolume(), which looks the number up in a freshly read mount table
// and passes the mount to the platform code. The Async forms do this on a detached thread and
// queue the result for the main thread. The folder opener is shared by all managers and guarded by
// one mutex.
std::mutex& openerMutex() {
  static std::mutex m;
  return m;
}
// Allocated once and not deleted, so it stays usable during static destruction. Hold openerMutex()
// while using the reference.
VolumesManager::FolderOpener& opener() {
  static VolumesManager::FolderOpener* o = new VolumesManager::FolderOpener;
  return *o;
}

}  // namespace

VolumesManager::VolumesManager() {
  m_options.probe = platform::VolumeProbeOptions::system();
}

VolumesManager::VolumesManager(platform::EjectOptions options) : m_options(std::move(options)) {
  m_options.probe.fillFromEnvironment();
}

platform::EjectResult VolumesManager::ejectVolume(int16_t volRefNumber) {
  std::vector<platform::MountEntry> table;
  // The answer for a number that matches no mount; the branches below replace it.
  platform::EjectResult result{false, -ENOENT, "The volume is no longer mounted."};
  if (!platform::readMountTable(table, m_options.probe.mountInfoPath)) {
    result = {false, -EIO, "The mount table cannot be read."};
  } else if (auto mount = platform::VolumeRefNumbers::find(volRefNumber, table)) {
    result = platform::ejectMount(*mount, m_options);
  }
  if (!result.ok) {
    platform::NSLog("Eject the volume %d failed result: %d", volRefNumber, result.status);
    platform::NSLog("Eject the volume %d: %s", volRefNumber, result.message.c_str());
  }
  return result;
}

bool VolumesManager::ejectSingleVolume(int16_t volRefNumber) { return ejectVolume(volRefNumber).ok; }

int32_t VolumesManager::ejectAllVolumes() {
  VolumesInfo info(m_options.probe);
  // Only numbers are kept: ejectVolume() reads the mount table anew for each, so no eject works
  // from an entry that an earlier one made stale.
  std::vector<int16_t> refs;
  for (const auto& vol : info.getAllVolsInfo())
    if (vol.bCanEject) refs.push_back(vol.volRefNumber);
  if (refs.empty()) return -1;
  bool failed = false;
  // A failure does not end the loop; the remaining volumes are still tried.
  for (int16_t ref : refs)
    if (!ejectSingleVolume(ref)) failed = true;
  return failed ? 1 : 0;
}

void VolumesManager::ejectSingleVolumeAsync(int16_t volRefNumber, std::function<void(platform::EjectResult)> done) {
  // The thread works on a copy of the manager, so the caller may destroy the original while the
  // eject is running.
  std::thread([manager = *this, volRefNumber, done = std::move(done)]() mutable {
    auto result = manager.ejectVolume(volRefNumber);
    platform::MainThread::async([done = std::move(done), result] { done(result); });
  }).detach();
}

void VolumesManager::ejectAllVolumesAsync(std::function<void(int32_t)> done) {
  std::thread([manager = *this, done = std::move(done)]() mutable {
    int32_t result = manager.ejectAllVolumes();
    platform::MainThread::async([done = std::move(done), result] { done(result); });
  }).detach();
}

// For example, "/media//usb/../disk/" becomes "/media/disk/", and the loop then drops the last
// slash; "/" alone is kept.
bool VolumesManager::openVolRootDir(const std::string& path) {
  if (path.empty()) return false;
  // Standardise lexically only: resolving links could hang on a dead server.
  std::string standard = std::filesystem::path(path).lexically_normal().string();
  while (standard.size() > 1 && standard.back() == '/') standard.pop_back();
  // Copied under the lock and called after its release, so a slow opener blocks no other thread
  // and may itself call setFolderOpener().
  FolderOpener open;
  {
    std::lock_guard lock(openerMutex());
    open = opener();
  }
  return open ? open(standard) : false;
}

void VolumesManager::setFolderOpener(FolderOpener o) {
  std::lock_guard lock(openerMutex());
  opener() = std::move(o);
}

}  // namespace twinsift::menubar
