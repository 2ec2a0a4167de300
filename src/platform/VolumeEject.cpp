// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/VolumeEject.h"

#include <fcntl.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/ChildProcess.h"
#include "platform/SystemLog.h"
#include "platform/UDisks2Client.h"
#include "util/TextFile.h"

namespace twinsift::platform {
namespace {

using Clock = std::chrono::steady_clock;

// Unmounts one volume and then tries to release its medium. ejectMount() fixes a single deadline,
// tries udisks2 first and falls back to command-line tools when that path reports NotHandled.
// Whether the volume is gone is decided by reading the mount table again, not by what the daemon
// or a tool reports. Once it is gone, trouble with the drive or loop device is at most logged and
// does not turn success into failure.
constexpr const char* kBusyText = "The volume is in use. Close the files and programs that use it, then try again.";

EjectResult failure(int status, std::string message) { return {false, status, std::move(message)}; }

// The kernel can reuse a mount ID after an unmount, so the ID alone could match a newer mount;
// device numbers and path must agree too.
bool sameMount(const MountEntry& a, const MountEntry& b) {
  return a.mountId == b.mountId && a.major == b.major && a.minor == b.minor && a.mountPoint == b.mountPoint;
}

// The mount is gone when the table no longer lists it. An unreadable table
// proves nothing, so it counts as "still there".
bool isGone(const MountEntry& mount, const VolumeProbeOptions& opt) {
  std::vector<MountEntry> table;
  if (!readMountTable(table, opt.mountInfoPath)) return false;
  return std::none_of(table.begin(), table.end(), [&](const MountEntry& m) { return sameMount(m, mount); });
}

// Known error names get a text for the user; anything else keeps the daemon's own message and
// code, with -EIO standing in for a code of 0.
EjectResult fromBusError(const BusError& e) {
  if (e.name == "org.freedesktop.UDisks2.Error.DeviceBusy") return failure(-EBUSY, kBusyText);
  if (e.name == "org.freedesktop.UDisks2.Error.NotAuthorizedDismissed")
    return failure(-ECANCELED, "Ejecting was cancelled: the request for a password was dismissed.");
  // This prefix also matches NotAuthorizedDismissed, so the check for that name has to come first.
  if (e.name.starts_with("org.freedesktop.UDisks2.Error.NotAuthorized"))
    return failure(-EACCES, "You are not allowed to eject this volume.");
  if (e.code == -ETIMEDOUT || e.name == "org.freedesktop.DBus.Error.NoReply" ||
      e.name == "org.freedesktop.DBus.Error.Timeout")
    return failure(-ETIMEDOUT, "The volume did not eject in time.");
  return failure(e.code ? e.code : -EIO, e.message);
}

// Done and Refused both mean that the result has been filled in and is final. NotHandled leaves it
// unset, and the tools get their turn.
enum class Outcome { Done, Refused, NotHandled };

// The udisks2 path. NotHandled leaves the work to the system tools.
Outcome ejectThroughUDisks(const MountEntry& mount, const BlockFacts& facts, const EjectOptions& options,
                           Clock::time_point deadline, EjectResult& result) {
  BusError error;
  auto client = UDisks2Client::connect(error, options.busAddress);
  if (!client) return Outcome::NotHandled;
  client->setDeadline(deadline);
  const std::string object = client->resolveBlockDevice("/dev/" + facts.name, error);
  // A passed deadline ends up here as well; the tool loop in ejectMount() then finds no time left
  // and reports the time-out.
  if (object.empty()) return Outcome::NotHandled;
  std::vector<std::string> points;
  if (!client->mountPoints(object, points, error)) return Outcome::NotHandled;
  // udisks2 sees the mounts of its own namespace; one it does not list is not its business.
  if (std::find(points.begin(), points.end(), mount.mountPoint) == points.end()) return Outcome::NotHandled;

  // Unmount names the file system, not a mount point, so it is repeated until no mount of the
  // device is left. The list is read anew each round, and the bound ends the loop if it does not
  // shrink: one stuck mount point gives rounds 0 to 4, five calls.
  for (size_t round = 0; !points.empty() && round < points.size() + 4; ++round) {
    if (!client->callWithOptions(object, UDisks2Client::kFilesystem, "Unmount", error)) {
      // Earlier rounds may already have removed the mount, which is why ejectMount() looks at the
      // table again after NotHandled.
      if (UDisks2Client::isUnavailable(error)) return Outcome::NotHandled;
      result = fromBusError(error);
      return Outcome::Refused;
    }
    // The object may have vanished along with its last mount, so a failure here is no verdict; the
    // mount table below decides.
    if (!client->mountPoints(object, points, error)) break;
  }
  if (!isGone(mount, options.probe)) return Outcome::NotHandled;

  // The medium: an image is detached, a drive ejected or powered off. The
  // volume is gone already, so a refusal here only goes to the log.
  auto media = [&](const std::string& obj, const char* iface, const char* method) {
    BusError e;
    if (!client->callWithOptions(obj, iface, method, e))
      SystemLog::format(Priority::Info, "%s of %s failed: %s", method, facts.name.c_str(), e.message.c_str());
  };
  // BackingFile serves only as a probe for the Loop interface. A loop device is deleted and its
  // drive is not looked at.
  if (client->hasInterface(object, UDisks2Client::kLoop, "BackingFile")) {
    media(object, UDisks2Client::kLoop, "Delete");
  } else {
    std::string drive;
    // udisks2 gives "/" as the drive of a block device that belongs to none.
    if (client->objectProperty(object, UDisks2Client::kBlock, "Drive", drive, error) && drive != "/") {
      // A property that cannot be read leaves its flag false and skips that step. A drive may get
      // both calls; Eject comes first because the drive can disappear once it is powered off.
      bool ejectable = false, canPowerOff = false;
      if (client->boolProperty(drive, UDisks2Client::kDrive, "Ejectable", ejectable, error) && ejectable)
        media(drive, UDisks2Client::kDrive, "Eject");
      if (client->boolProperty(drive, UDisks2Client::kDrive, "CanPowerOff", canPowerOff, error) && canPowerOff)
        media(drive, UDisks2Client::kDrive, "PowerOff");
    }
  }
  result = {true, 0, {}};
  return Outcome::Done;
}

// A mount with another mounted over the same path cannot be named by its
// path: the tools would unmount the one on top.
bool isCovered(const MountEntry& mount, const VolumeProbeOptions& opt) {
  std::vector<MountEntry> table;
  // Here an unreadable table counts as "not covered", so the tools still get a try and isGone()
  // judges the outcome.
  if (!readMountTable(table, opt.mountInfoPath)) return false;
  return std::any_of(table.begin(), table.end(), [&](const MountEntry& m) {
    // The path must match as well as the parent: with mount 40 at /mnt/usb, a child at /mnt/usb
    // covers it, while a child at /mnt/usb/sub does not.
    return m.parentId == mount.mountId && m.mountPoint == mount.mountPoint;
  });
}

// Builds the commands in the order they are tried, leaving out tools that are not installed. For a
// FUSE mount and an ordinary user that is fusermount3, gio, umount; for root and a disk file
// system only umount remains.
std::vector<std::vector<std::string>> toolCommands(const MountEntry& mount) {
  std::vector<std::vector<std::string>> commands;
  auto add = [&](const char* tool, std::initializer_list<const char*> args) {
    std::string path = findSystemTool(tool);
    if (path.empty()) return;
    std::vector<std::string> argv{path};
    for (const char* a : args) argv.emplace_back(a);
    // Ends the options, so the mount point is taken as an operand whatever characters it starts
    // with.
    argv.emplace_back("--");
    argv.push_back(mount.mountPoint);
    commands.push_back(std::move(argv));
  };
  const bool root = ::geteuid() == 0;
  if (isFuseFileSystem(mount.fsType)) add("fusermount3", {"-u"});
  if (!root) add("gio", {"mount", "-u"});
  add("umount", {});
  return commands;
}

// A loop device set up without autoclear stays bound to its image after the
// unmount; detach it when nothing else of it is mounted.
void detachLoop(const BlockFacts& facts, const VolumeProbeOptions& opt) {
  if (!facts.loop || ::geteuid() != 0) return;
  if (util::firstLine(facts.sysPath + "/loop/autoclear") == "1") return;  // the kernel detaches it itself
  std::vector<MountEntry> table;
  if (!readMountTable(table, opt.mountInfoPath)) return;
  for (const auto& m : table) {
    BlockFacts other = probeBlockDevice(m, opt);
    if (other.found && other.diskName == facts.diskName) return;
  }
  int fd = ::open(("/dev/" + facts.diskName).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  if (::ioctl(fd, LOOP_CLR_FD, 0) != 0)
    SystemLog::format(Priority::Info, "Detaching %s failed: %s", facts.diskName.c_str(), std::strerror(errno));
  ::close(fd);
}

}  // namespace

EjectResult ejectMount(const MountEntry& mount, const EjectOptions& options) {
  // Taken once, before any work, so that time spent on udisks2 is no longer available to the
  // tools.
  const auto deadline = Clock::now() + options.timeout;
  if (isGone(mount, options.probe)) return failure(-ENOENT, "The volume is no longer mounted.");
  const BlockFacts facts = probeBlockDevice(mount, options.probe);

  // Mounts without a block device, such as network file systems, go straight to the tools.
  if (options.useUDisks && facts.found) {
    EjectResult result;
    switch (ejectThroughUDisks(mount, facts, options, deadline, result)) {
      case Outcome::Done:
      // A refusal is final. Trying the tools after it could ask again for a password that the user
      // has just dismissed.
      case Outcome::Refused:
        return result;
      case Outcome::NotHandled:
        break;
    }
    if (isGone(mount, options.probe)) return {true, 0, {}};
  }

  if (isCovered(mount, options.probe))
    return failure(-EBUSY, "Another file system is mounted over this volume; eject that one first.");
  // Returned as it is when no command was built or none could be started.
  EjectResult last = failure(-ENOSYS, "No tool to unmount the volume was found.");
  for (const auto& argv : toolCommands(mount)) {
    // Each tool gets only what is left of the whole time. Less than one millisecond rounds down to
    // 0 and counts as expired.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return failure(-ETIMEDOUT, "The volume did not eject in time.");
    ChildResult r = runChildProcess(argv, left);
    // Checked before the tool's own report, so a tool that unmounted the volume but then hung or
    // complained still counts as success.
    if (isGone(mount, options.probe)) {
      detachLoop(facts, options.probe);
      return {true, 0, {}};
    }
    if (r.timedOut) return failure(-ETIMEDOUT, "The volume did not eject in time.");
    // A tool that did not start says nothing about the volume, so the message of an earlier one is
    // kept.
    if (!r.started) continue;
    // The error text is searched for "busy" to tell a volume in use from other failures. A later
    // tool's failure replaces an earlier one, so the caller sees the last.
    if (r.errorText.find("busy") != std::string::npos)
      last = failure(-EBUSY, kBusyText);
    else
      last = failure(-EIO, r.errorText.empty() ? "The volume could not be unmounted." : r.errorText);
  }
  return last;
}

}  // namespace twinsift::platform
