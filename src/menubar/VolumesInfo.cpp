// SPDX-License-Identifier: GPL-3.0-or-later
#include "menubar/VolumesInfo.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "platform/MountTable.h"
#include "platform/SpaceProbe.h"
#include "platform/SystemLog.h"
#include "platform/VolumeRefNumbers.h"
#include "util/UtilityFunction.h"

namespace twinsift::menubar {

using platform::NSLog;

namespace {

// Builds the list of mounted volumes and sorts each into network, optical, external, image or
// local. enumVolumesInfo() reads the mount table, gathers device facts for its entries, probes the
// size of the visible ones and appends a record to volsArray. For the optical test,
// getVolumeType() goes through volCDorDVD(), FindWholeMedia() and IsWholeMedia(), which pass the
// answer back in the member bVolIsCDorDVD.
bool exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// Gives "/" when there is no slash or the only one is in front, so a climb ends there.
std::string parentOf(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos || slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

VolumesInfo::VolumesInfo() : VolumesInfo(platform::VolumeProbeOptions::system()) {}

// Enumerates while keepVolumesWithoutAnswer is still false, so a caller that sets the flag must
// enumerate again for it to take effect.
VolumesInfo::VolumesInfo(platform::VolumeProbeOptions options) : m_options(std::move(options)) {
  m_options.fillFromEnvironment();
  bVolIsCDorDVD = false;
  enumVolumesInfo();
}

void VolumesInfo::enumVolumesInfo() {
  std::vector<platform::MountEntry> table;
  // An unreadable table adds nothing: volsArray stays as it was, which after getAllVolsInfo()
  // means empty.
  if (!platform::readMountTable(table, m_options.mountInfoPath)) return;
  std::vector<platform::BlockFacts> facts;
  facts.reserve(table.size());
  // One result per mount in table order, so facts[i] belongs to table[i]; the indexes from
  // visibleMounts() are used for both.
  for (const auto& m : table) facts.push_back(platform::probeBlockDevice(m, m_options));
  const platform::GvfsMarks marks = platform::readGvfsMarks(m_options);

  for (size_t i : platform::visibleMounts(table, m_options, marks, facts)) {
    const platform::MountEntry& m = table[i];
    bool timedOut = false;
    auto space = platform::probeSpace(m.mountPoint, platform::kSpaceProbeTimeout, &timedOut);
    // With an answer, only a total of 0 drops the mount. Without one it is dropped unless the
    // probe timed out and the flag is set; a probe that failed for another reason is dropped
    // either way.
    if (space ? space->totalBytes == 0 : !(timedOut && keepVolumesWithoutAnswer)) continue;

    TWVolumeInfo vol;
    if (space) {
      vol.nTotalSize = space->totalBytes;
      vol.nFreeSize = space->freeBytes;
      vol.freeSpace = util::UtilityFunction::convertVolSpace(vol.nFreeSize);
      vol.totalSpace = util::UtilityFunction::convertVolSpace(vol.nTotalSize);
    } else {
      vol.bSizeUnknown = true;
      vol.freeSpace = vol.totalSpace = "\u2014";
    }
    vol.volumeName = platform::volumeDisplayName(m, facts[i]);
    vol.volRefNumber = platform::VolumeRefNumbers::refFor(m);
    vol.volRootDir = m.mountPoint;
    vol.bIsDefaultVol = vol.volRootDir == "/";

    VolParms parms;
    int status = 0;
    // The record is appended only at the end of the loop body, so leaving here discards all that
    // was filled in so far.
    if (!platform::getVolumeParms(m, facts[i], m_options, parms, status)) {
      NSLog("FSGetVolumeParms failed returned %d\n", status);
      continue;
    }
    vol.bCanEject = getVolEjectFlag(parms, vol.volRootDir);
    vol.volType = getVolumeType(parms);
    if (vol.volType == kVolumeOptical && !vol.bCanEject) vol.bCanEject = true;  // a disc can always come out
    vol.volIcon = platform::volumeIconName(vol.volType);
    volsArray.push_back(std::move(vol));
  }
}

// The next call overwrites what the reference shows; a caller that keeps the list or passes it to
// another thread must copy it.
std::vector<TWVolumeInfo>& VolumesInfo::getAllVolsInfo() {
  volsArray.clear();
  enumVolumesInfo();
  return volsArray;
}

// Below version 3 no attribute counts as set, so the three flag tests built on this answer false.
int64_t VolumesInfo::getVolParmsInfoExtendedAttributes(const VolParms& parms) {
  return parms.vMVersion < 3 ? 0 : static_cast<int64_t>(parms.vMExtendedAttributes);
}

bool VolumesInfo::isNetworkVolume(const VolParms& parms) { return parms.vMServerAdr != 0; }

bool VolumesInfo::volIsRemovable(const VolParms& parms) {
  return (getVolParmsInfoExtendedAttributes(parms) & platform::kVolIsRemovable) != 0;
}

bool VolumesInfo::volIsEjectable(const VolParms& parms) {
  return (getVolParmsInfoExtendedAttributes(parms) & platform::kVolIsEjectable) != 0;
}

bool VolumesInfo::volIsExtendBus(const VolParms& parms) {
  return (getVolParmsInfoExtendedAttributes(parms) & platform::kVolIsOnExternalBus) != 0;
}

bool VolumesInfo::volCDorDVD(const std::string& bsdName) {
  // Reset first, so that neither an early return nor a walk that finds no disk leaves the previous
  // volume's answer standing.
  bVolIsCDorDVD = false;
  // Only a bare device name is accepted: a slash would let the path built below point outside
  // class/block.
  if (bsdName.empty() || bsdName.find('/') != std::string::npos) {
    NSLog("IOBSDNameMatching returned a NULL dictionary.");
    return false;
  }
  const std::string service = m_options.sysRoot + "/class/block/" + bsdName;
  if (!exists(service)) {
    NSLog("IOServiceGetMatchingService returned IO_OBJECT_NULL.");
    return false;
  }
  FindWholeMedia(service);
  return bVolIsCDorDVD;
}

void VolumesInfo::FindWholeMedia(const std::string& sysPath) {
  char buf[PATH_MAX];
  // The entries of class/block are links into the devices tree; only the resolved path has the
  // parent folders to climb.
  if (!::realpath(sysPath.c_str(), buf)) {
    NSLog("IORegistryEntryCreateIterator failed returned 0x%08x", static_cast<unsigned>(errno));
    return;
  }
  const std::string top = m_options.sysRoot + "/devices";
  // From .../block/sdb/sdb1 the first step is a partition and the second, .../block/sdb, is the
  // whole disk and ends the walk. The length test stops it at the devices folder.
  for (std::string entry = buf; entry.size() > top.size(); entry = parentOf(entry)) {
    if (IsWholeMedia(entry) || bVolIsCDorDVD) return;
  }
}

bool VolumesInfo::IsWholeMedia(const std::string& sysPath) {
  // A block device is a folder with a "dev" file in a "block" folder: the
  // whole disk directly (.../block/sdb), a partition one level further down
  // (.../block/sdb/sdb1) with a "partition" file.
  auto endsWithBlock = [](const std::string& p) { return p.size() >= 6 && p.compare(p.size() - 6, 6, "/block") == 0; };
  if (!exists(sysPath + "/dev") || !(endsWithBlock(parentOf(sysPath)) || endsWithBlock(parentOf(parentOf(sysPath)))))
    return false;
  // A partition passes the test above as well; answering false makes FindWholeMedia() go on to its
  // disk.
  if (exists(sysPath + "/partition")) return false;
  bVolIsCDorDVD = platform::isOpticalDisk(sysPath, m_options);
  return true;
}

// The first match wins, so the order matters: a disc in a drive on an external bus is optical, not
// external, and a removable medium on such a bus is external, not an image.
int32_t VolumesInfo::getVolumeType(const VolParms& parms) {
  if (isNetworkVolume(parms)) return kVolumeNetwork;
  // Without a block device there is no medium to probe.
  if (!parms.vMDeviceID.empty() && volCDorDVD(parms.vMDeviceID)) return kVolumeOptical;
  if (volIsExtendBus(parms)) return kVolumeExternal;
  if (volIsRemovable(parms)) return kVolumeImage;
  return kVolumeLocal;
}

// Network and external-bus volumes count as ejectable whatever their attributes say; others need
// the ejectable bit. enumVolumesInfo() adds optical discs afterwards.
bool VolumesInfo::getVolEjectFlag(const VolParms& parms, const std::string& /*path*/) {
  if (isNetworkVolume(parms) || volIsExtendBus(parms)) return true;
  return volIsEjectable(parms);
}

}  // namespace twinsift::menubar
