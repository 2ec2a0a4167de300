// SPDX-License-Identifier: GPL-3.0-or-later
// Ejecting volumes and opening them in the file manager.
//
// ejectSingleVolume() and ejectAllVolumes() block their thread until the
// volume is gone, refused, or two minutes have passed (platform/VolumeEject.h);
// the ...Async forms run them on a worker and report on the main thread, for
// callers on the GUI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/VolumeEject.h"
#include "platform/VolumeProbe.h"

namespace twinsift::menubar {

class VolumesManager {
 public:
  VolumesManager();
  explicit VolumesManager(platform::EjectOptions options);

  // Ejects the volume with this reference number; YES when it is gone. A
  // failure is logged ("Eject the volume %d failed result: %d", with a
  // negative errno as the result) together with the reason.
  bool ejectSingleVolume(int16_t volRefNumber);
  // The same with the reason for the user.
  platform::EjectResult ejectVolume(int16_t volRefNumber);
  // Ejects every ejectable volume: -1 when there was none, 1 when one or
  // more failed, 0 when all went.
  int32_t ejectAllVolumes();

  void ejectSingleVolumeAsync(int16_t volRefNumber, std::function<void(platform::EjectResult)> done);
  void ejectAllVolumesAsync(std::function<void(int32_t)> done);

  // Opens the mount point in the default file manager; NO for an empty path
  // or when no opener is installed or it fails.
  bool openVolRootDir(const std::string& path);

  // The application installs the desktop's folder opener (Qt side).
  using FolderOpener = std::function<bool(const std::string& path)>;
  static void setFolderOpener(FolderOpener opener);

 private:
  platform::EjectOptions m_options;
};

}  // namespace twinsift::menubar
