// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/VolumeProbe.h"

#include <libmount.h>
#include <libudev.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string_view>

#include "platform/FileSystems.h"
#include "platform/SharedLibrary.h"
#include "platform/XdgDirs.h"
#include "util/TextFile.h"

namespace twinsift::platform {
namespace {

SharedLibrary& libudev() {
  static SharedLibrary lib(TWINSIFT_LIBUDEV_SONAME, {"udev_new", "udev_unref", "udev_device_new_from_devnum",
                                                     "udev_device_unref", "udev_device_get_property_value"});
  return lib;
}

SharedLibrary& libmount() {
  static SharedLibrary lib(TWINSIFT_LIBMOUNT_SONAME,
                           {"mnt_optstr_get_option", "mnt_new_table", "mnt_unref_table", "mnt_table_parse_fstab",
                            "mnt_new_iter", "mnt_free_iter", "mnt_table_next_fs", "mnt_fs_get_target",
                            "mnt_fs_get_user_options"});
  return lib;
}

// Turns mount table entries into the facts, flags and names a volume list needs. probeBlockDevice
// resolves a mount's device number to a sysfs folder, and probeSysPath reads the disk's attributes
// there, with udev adding the label and further flags. visibleMounts filters the table with those
// facts and with the marks readGvfsMarks collects from utab and fstab, while getVolumeParms
// condenses the facts into attribute bits. Nothing read from the system is kept between calls, so
// home and user have to be filled into the options before visibleMounts can match the user's own
// folders.
bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// `path` lies strictly below `dir` ("/media" -> "/media/x", not "/media" or "/mediax").
bool strictlyBelow(std::string_view path, std::string_view dir) {
  // Every path lies below "/", so a home folder of "/" (the last resort of XdgDirs::home()) would
  // otherwise make every mount wanted.
  if (dir.empty() || dir == "/") return false;
  while (dir.size() > 1 && dir.back() == '/') dir.remove_suffix(1);
  // The size test comes first: it rejects "/media/" (7 characters, not more than 6 + 1) and keeps
  // the index into `path` in range.
  return path.size() > dir.size() + 1 && startsWith(path, dir) && path[dir.size()] == '/';
}

bool fileExists(const std::string& path) {
  // lstat does not follow a final symlink, so a dangling link counts as existing. Any failure, a
  // permission error included, reads as missing.
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// First line of a small sysfs attribute, without its newline.
std::string readAttribute(const std::string& path) {
  return util::firstLine(path);
}

std::string baseName(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string dirName(const std::string& path) {
  auto slash = path.rfind('/');
  // A path with no slash, or only the leading one, gives "/", so repeated calls end there instead
  // of at an empty string.
  return slash == std::string::npos || slash == 0 ? "/" : path.substr(0, slash);
}

bool hasHiddenComponent(std::string_view path) {
  for (size_t pos = path.find('/'); pos != std::string_view::npos; pos = path.find('/', pos + 1)) {
    // "/home/u/.cache/x" matches at the slash before ".cache". The size test covers a trailing
    // slash.
    if (pos + 1 < path.size() && path[pos + 1] == '.') return true;
  }
  return false;
}

// udev writes unsafe label bytes as \xNN in ID_FS_LABEL_ENC.
std::string decodeUdevString(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // "My\x20Disk" becomes "My Disk": at the backslash the digits "20" give one space, and the
    // index moves on to "D". The digit checks also keep std::stoi from throwing, and a malformed
    // sequence is copied as it stands.
    if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] == 'x' && std::isxdigit(static_cast<unsigned char>(s[i + 2])) &&
        std::isxdigit(static_cast<unsigned char>(s[i + 3]))) {
      out.push_back(static_cast<char>(std::stoi(std::string(s.substr(i + 2, 2)), nullptr, 16)));
      i += 3;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

// Walks from the disk's parent towards the root of the device tree: a USB,
// FireWire or Thunderbolt device, or a port the firmware marks removable,
// means the disk hangs on an external bus.
bool onExternalBus(const std::string& diskPath, const std::string& sysRoot) {
  const std::string stop = sysRoot + "/devices";
  // Each step shortens the path, and the walk ends at <sysRoot>/devices. The disk path must
  // therefore be canonical: one still going through the class/block links would fail the prefix
  // test at once.
  for (std::string dir = dirName(diskPath); dir.size() > stop.size() && startsWith(dir, stop); dir = dirName(dir)) {
    std::string subsystem = baseName(realPath(dir + "/subsystem"));
    if (subsystem == "usb" || subsystem == "firewire" || subsystem == "thunderbolt") return true;
    // This is the port's attribute, which holds a word. The block device's own attribute of the
    // same name holds 0 or 1 and describes the medium, see probeSysPath.
    if (readAttribute(dir + "/removable") == "removable") return true;
  }
  return false;
}

void addUdevFacts(BlockFacts& f, const VolumeProbeOptions& opt) {
  if (!opt.useUdev || opt.sysRoot != "/sys") return;
  SharedLibrary& lib = libudev();
  if (!lib.available()) return;
  struct udev* udev = TWINSIFT_LIBRARY_FUNCTION(lib, udev_new)();
  if (!udev) return;
  if (struct udev_device* dev = TWINSIFT_LIBRARY_FUNCTION(lib, udev_device_new_from_devnum)(udev, 'b', makedev(f.major, f.minor))) {
    auto prop = [&](const char* key) -> std::string {
      const char* v = TWINSIFT_LIBRARY_FUNCTION(lib, udev_device_get_property_value)(dev, key);
      return v ? v : "";
    };
    std::string enc = prop("ID_FS_LABEL_ENC");
    f.label = enc.empty() ? prop("ID_FS_LABEL") : decodeUdevString(enc);
    if (prop("ID_CDROM") == "1") f.optical = true;
    if (prop("UDISKS_IGNORE") == "1") f.udisksIgnore = true;
    TWINSIFT_LIBRARY_FUNCTION(lib, udev_device_unref)(dev);
  }
  TWINSIFT_LIBRARY_FUNCTION(lib, udev_unref)(udev);
}

BlockFacts probeSysPath(const std::string& devPath, const VolumeProbeOptions& opt) {
  BlockFacts f;
  // An empty path leaves found=false, which getVolumeParms treats as a mount without a known block
  // device.
  if (devPath.empty()) return f;
  f.found = true;
  f.name = baseName(devPath);
  // A partition's folder sits inside its disk's: for .../block/sdb/sdb1 the name is sdb1, sysPath
  // ends in /sdb and diskName is sdb. The attributes below are read from the whole disk through
  // sysPath.
  f.sysPath = fileExists(devPath + "/partition") ? dirName(devPath) : devPath;
  f.diskName = baseName(f.sysPath);
  std::string dev = readAttribute(devPath + "/dev");
  if (auto colon = dev.find(':'); colon != std::string::npos) {
    // For "8:17" strtoul stops at the colon and gives 8; the second call starts just after it and
    // gives 17.
    f.major = static_cast<unsigned>(std::strtoul(dev.c_str(), nullptr, 10));
    f.minor = static_cast<unsigned>(std::strtoul(dev.c_str() + colon + 1, nullptr, 10));
  }
  // Loop partitions carry major 259 (block extended), so a loop device is
  // known by its loop/ folder, never by its major number.
  if (fileExists(f.sysPath + "/loop/backing_file")) {
    f.loop = true;
    f.backingFile = readAttribute(f.sysPath + "/loop/backing_file");
  }
  f.removableMedia = readAttribute(f.sysPath + "/removable") == "1";
  f.optical = startsWith(f.diskName, "sr") || readAttribute(f.sysPath + "/device/type") == "5";
  f.externalBus = onExternalBus(f.sysPath, opt.sysRoot);
  // Must come after the sysfs reads: it needs major and minor, and it only ever sets `optical` to
  // true, which the plain assignment above would overwrite if it ran later.
  addUdevFacts(f, opt);
  return f;
}

}  // namespace

void VolumeProbeOptions::fillFromEnvironment() {
  // Values the caller has already set are kept; only empty ones are looked up.
  if (home.empty()) home = XdgDirs::home();
  if (user.empty()) {
    struct passwd pw, *found = nullptr;
    std::array<char, 4096> buf;
    // A return of 0 with a null `found` means there is no such entry. In that case, or when the
    // entry does not fit the buffer, user stays empty. pw_name points into `buf`, hence the copy.
    if (getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found) user = found->pw_name;
  }
}

VolumeProbeOptions VolumeProbeOptions::system() {
  VolumeProbeOptions opt;
  opt.fillFromEnvironment();
  return opt;
}

bool isPseudoFileSystem(const MountEntry& m) {
  static const std::set<std::string, std::less<>> pseudo = {
      "autofs",   "bpf",         "binfmt_misc", "cgroup",      "cgroup2",        "configfs",
      "debugfs",  "devpts",      "devtmpfs",    "efivarfs",    "fusectl",        "fuse.gvfsd-fuse",
      "fuse.portal", "hugetlbfs", "mqueue",     "nsfs",        "overlay",        "proc",
      "pstore",   "ramfs",       "rpc_pipefs",  "securityfs",  "sysfs",          "tmpfs",
      "tracefs",  "rootfs",      "selinuxfs",   "nfsd",        "fuse.lxcfs",     "fuse.xdg-document-portal"};
  if (pseudo.count(m.fsType)) return true;
  if (startsWith(m.fsType, "cgroup")) return true;
  // Snap packages are squashfs images mounted by snapd.
  if (m.fsType == "squashfs" && (startsWith(m.mountPoint, "/snap/") || m.source.ends_with(".snap")))
    return true;
  return false;
}

bool isNetworkFileSystem(const std::string& fsType) {
  static const std::set<std::string, std::less<>> network = {
      "nfs", "nfs4", "cifs", "smb3", "smbfs", "9p", "afs", "ceph", "glusterfs", "fuse.glusterfs",
      "fuse.sshfs", "fuse.rclone", "fuse.s3fs", "davfs", "fuse.davfs2"};
  return network.count(fsType) > 0;
}

bool isFuseFileSystem(const std::string& fsType) {
  return fsType == "fuse" || fsType == "fuseblk" || startsWith(fsType, "fuse.");
}

bool isOpticalDisk(const std::string& diskSysPath, const VolumeProbeOptions& opt) {
  if (startsWith(baseName(diskSysPath), "sr") || readAttribute(diskSysPath + "/device/type") == "5") return true;
  // Only the device number is filled in, which is all addUdevFacts needs for its lookup. `optical`
  // starts out false, so the answer here rests on ID_CDROM alone.
  BlockFacts f;
  std::string dev = readAttribute(diskSysPath + "/dev");
  auto colon = dev.find(':');
  if (colon == std::string::npos) return false;
  f.major = static_cast<unsigned>(std::strtoul(dev.c_str(), nullptr, 10));
  f.minor = static_cast<unsigned>(std::strtoul(dev.c_str() + colon + 1, nullptr, 10));
  addUdevFacts(f, opt);
  return f.optical;
}

BlockFacts probeBlockDeviceByName(const std::string& name, const VolumeProbeOptions& opt) {
  // A kernel name is a single path component, so a name with a slash gives found=false instead of
  // a lookup elsewhere in sysfs.
  if (name.empty() || name.find('/') != std::string::npos) return {};
  return probeSysPath(realPath(opt.sysRoot + "/class/block/" + name), opt);
}

BlockFacts probeBlockDevice(const MountEntry& m, const VolumeProbeOptions& opt) {
  unsigned maj = m.major, min = m.minor;
  if (maj == 0) {
    // btrfs and a few others show an anonymous device number; the device
    // node they were mounted from still tells the disk.
    struct stat st;
    // Requiring the /dev/ prefix first means that a source such as "server:/share" is never passed
    // to stat.
    if (!startsWith(m.source, "/dev/") || ::stat(m.source.c_str(), &st) != 0 || !S_ISBLK(st.st_mode)) return {};
    maj = ::major(st.st_rdev);
    min = ::minor(st.st_rdev);
  }
  // The MAJ:MIN entry is a symlink. Resolving it gives the real device folder, whose last
  // component is the kernel name and whose parents onExternalBus can walk.
  return probeSysPath(realPath(opt.sysRoot + "/dev/block/" + std::to_string(maj) + ":" + std::to_string(min)), opt);
}

namespace {

bool hasOption(const char* optstr, const char* name) {
  char* value = nullptr;
  size_t size = 0;
  SharedLibrary& lib = libmount();
  return optstr && lib.available() &&
         TWINSIFT_LIBRARY_FUNCTION(lib, mnt_optstr_get_option)(optstr, name, &value, &size) == 0;
}

void mark(GvfsMarks& marks, const std::string& target, const char* options) {
  if (hasOption(options, "x-gvfs-hide")) marks.hide.insert(target);
  if (hasOption(options, "x-gvfs-show")) marks.show.insert(target);
}

}  // namespace

GvfsMarks readGvfsMarks(const VolumeProbeOptions& opt) {
  GvfsMarks marks;
  // utab: "SRC=... TARGET=... ROOT=... OPTS=...", values escaped like the
  // mount table. libmount reads it only together with the live table, so
  // its lines are split here; the options go through libmount's parser.
  if (const auto utab = util::readTextFile(opt.utabPath)) {
    util::forEachLine(*utab, [&](std::string_view line) {
      std::string target, options;
      size_t start = 0;
      while (start < line.size()) {
        size_t end = line.find(' ', start);
        if (end == std::string::npos) end = line.size();
        std::string_view field = line.substr(start, end - start);
        if (startsWith(field, "TARGET=")) target = unescapeMountField(field.substr(7));
        if (startsWith(field, "OPTS=")) options = unescapeMountField(field.substr(5));
        start = end + 1;
      }
      if (!target.empty()) mark(marks, target, options.c_str());
    });
  }
  SharedLibrary& lib = libmount();
  if (!opt.fstabPath.empty() && fileExists(opt.fstabPath) && lib.available()) {
    if (struct libmnt_table* tb = TWINSIFT_LIBRARY_FUNCTION(lib, mnt_new_table)()) {
      if (TWINSIFT_LIBRARY_FUNCTION(lib, mnt_table_parse_fstab)(tb, opt.fstabPath.c_str()) == 0) {
        struct libmnt_iter* itr = TWINSIFT_LIBRARY_FUNCTION(lib, mnt_new_iter)(MNT_ITER_FORWARD);
        struct libmnt_fs* fs = nullptr;
        while (itr && TWINSIFT_LIBRARY_FUNCTION(lib, mnt_table_next_fs)(tb, itr, &fs) == 0)
          if (const char* target = TWINSIFT_LIBRARY_FUNCTION(lib, mnt_fs_get_target)(fs))
            mark(marks, target, TWINSIFT_LIBRARY_FUNCTION(lib, mnt_fs_get_user_options)(fs));
        TWINSIFT_LIBRARY_FUNCTION(lib, mnt_free_iter)(itr);
      }
      TWINSIFT_LIBRARY_FUNCTION(lib, mnt_unref_table)(tb);
    }
  }
  return marks;
}

std::vector<size_t> visibleMounts(const std::vector<MountEntry>& table, const VolumeProbeOptions& opt,
                                  const GvfsMarks& marks, const std::vector<BlockFacts>& facts) {
  auto factsOf = [&](size_t i) { return i < facts.size() ? facts[i] : probeBlockDevice(table[i], opt); };
  // The start-up volume: the top mount on "/" (the last one listed there).
  std::optional<size_t> rootIndex;
  for (size_t i = 0; i < table.size(); ++i)
    if (table[i].mountPoint == "/") rootIndex = i;

  std::set<std::pair<unsigned, unsigned>> shownDevices;
  std::set<int> covered;  // mounts hidden under a later mount on the same path
  // A mount placed over another on the same path has the older one as its parent: ID 50 with
  // parent 36, both on /media/a, puts 36 into `covered`.
  for (const auto& m : table)
    for (const auto& below : table)
      if (below.mountId == m.parentId && below.mountPoint == m.mountPoint) covered.insert(below.mountId);

  std::vector<size_t> shown;
  if (rootIndex) {
    // The root skips the filters below, so an overlay root is listed although overlay counts as a
    // pseudo file system. Recording its device drops other mounts of the same device.
    shown.push_back(*rootIndex);
    shownDevices.insert({table[*rootIndex].major, table[*rootIndex].minor});
  }
  // Without a user name this stays empty. A bare "/run/media/" would let in every user's media,
  // because strictlyBelow strips the trailing slash.
  const std::string userMedia = opt.user.empty() ? std::string() : "/run/media/" + opt.user;
  for (size_t i = 0; i < table.size(); ++i) {
    const MountEntry& m = table[i];
    if (rootIndex && i == *rootIndex) continue;
    if (m.mountPoint == "/" || isPseudoFileSystem(m) || m.root != "/" || covered.count(m.mountId)) continue;
    if (shownDevices.count({m.major, m.minor})) continue;  // a second mount of one device
    if (m.mountPoint == "/boot" || startsWith(m.mountPoint, "/boot/") || startsWith(m.mountPoint, "/snap/") ||
        hasHiddenComponent(m.mountPoint))
      continue;
    // Tested before the show marks, so a mount point marked both ways, perhaps once in each file,
    // stays hidden.
    if (marks.hide.count(m.mountPoint)) continue;
    const bool wanted = marks.show.count(m.mountPoint) || strictlyBelow(m.mountPoint, "/media") ||
                        (!userMedia.empty() && strictlyBelow(m.mountPoint, userMedia)) ||
                        strictlyBelow(m.mountPoint, opt.home) || isNetworkFileSystem(m.fsType);
    if (!wanted) continue;
    // Tested last, because factsOf may have to read sysfs and udev when the caller passed no
    // facts.
    if (factsOf(i).udisksIgnore) continue;
    shown.push_back(i);
    // A device is recorded only once a mount of it is listed. If 8:17 is mounted on /mnt/x and
    // later on /media/x, the first is passed over as unwanted and the second still appears.
    shownDevices.insert({m.major, m.minor});
  }
  return shown;
}

bool getVolumeParms(const MountEntry& m, const BlockFacts& facts, const VolumeProbeOptions& opt, VolParms& parms,
                    int& status) {
  parms = {};
  if (isNetworkFileSystem(m.fsType)) parms.vMServerAdr = 1;
  if (!facts.found) {
    // A real device number that an available sysfs cannot resolve means the device has gone. Major
    // 0, or no dev/block folder, only means nothing is known and counts as success. `status` is
    // written on failure only.
    if (m.major != 0 && fileExists(opt.sysRoot + "/dev/block")) {
      status = -ENODEV;
      return false;
    }
    return true;  // nothing known: version 0, no attributes
  }
  parms.vMVersion = 3;
  parms.vMDeviceID = facts.name;
  uint32_t attrs = 0;
  if (facts.externalBus) attrs |= kVolIsOnExternalBus | kVolIsEjectable;
  if (m.mountPoint != "/") {
    if (facts.loop || facts.removableMedia || facts.optical) attrs |= kVolIsRemovable | kVolIsEjectable;
  }
  parms.vMExtendedAttributes = attrs;
  return true;
}

const char* volumeIconName(int volType) {
  switch (volType) {
    case 1: return "drive-removable-media";
    case 2: return "media-optical";
    case 3: return "folder-remote";
    case 4: return "media-removable";
    default: return "drive-harddisk";
  }
}

std::string volumeDisplayName(const MountEntry& m, const BlockFacts& facts) {
  if (!facts.label.empty()) return facts.label;
  if (m.mountPoint == "/") return "File System";
  // Trailing slashes go first, since baseName of "/media/x/" would be empty.
  std::string path = m.mountPoint;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return baseName(path);
}

}  // namespace twinsift::platform
