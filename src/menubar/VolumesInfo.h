// SPDX-License-Identifier: GPL-3.0-or-later
// Enumerates the mounted volumes and classifies each one.
//
// The list holds what a file manager's sidebar shows plus "/" (rules in
// platform/VolumeProbe.h), "/" first, then in mount-table order. A volume
// whose size cannot be read in time (a dead network server) or is 0 is left
// out, unless keepVolumesWithoutAnswer is set: then a volume whose size
// probe timed out stays, marked bSizeUnknown (the status menu keeps a hung
// network mount so that it can be unmounted). One whose device vanished
// while it was being read is always left out.
//
// Not for use from two threads at once (bVolIsCDorDVD is scratch state).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "menubar/TWVolumeInfo.h"
#include "platform/VolumeProbe.h"

namespace twinsift::menubar {

using platform::VolParms;

class VolumesInfo {
 public:
  // Enumerates once.
  VolumesInfo();
  explicit VolumesInfo(platform::VolumeProbeOptions options);

  // Appends one record per mounted volume to volsArray.
  void enumVolumesInfo();
  // Empties volsArray, enumerates again and returns it (always the same vector).
  std::vector<TWVolumeInfo>& getAllVolsInfo();

  static int64_t getVolParmsInfoExtendedAttributes(const VolParms& parms);
  static bool isNetworkVolume(const VolParms& parms);
  static bool volIsRemovable(const VolParms& parms);
  static bool volIsEjectable(const VolParms& parms);
  static bool volIsExtendBus(const VolParms& parms);

  // Whether the whole medium under a kernel device name ("sr0", "sdb1") is an
  // optical disc.
  bool volCDorDVD(const std::string& bsdName);
  // Walks from a device's sysfs folder up to its whole disk; sets bVolIsCDorDVD.
  void FindWholeMedia(const std::string& sysPath);
  // True when the sysfs folder is a whole disk; sets bVolIsCDorDVD for an optical one.
  bool IsWholeMedia(const std::string& sysPath);

  int32_t getVolumeType(const VolParms& parms);
  static bool getVolEjectFlag(const VolParms& parms, const std::string& path);

  std::vector<TWVolumeInfo> volsArray;
  bool bVolIsCDorDVD = false;
  bool keepVolumesWithoutAnswer = false;

  const platform::VolumeProbeOptions& options() const { return m_options; }

 private:
  platform::VolumeProbeOptions m_options;
};

}  // namespace twinsift::menubar
