// SPDX-License-Identifier: GPL-3.0-or-later
#include "fastclean/CleanTargets.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>

#include "platform/SystemLog.h"
#include "removal/FolderUtilities.h"

namespace twinsift::fastclean {
namespace {

using Applies = CleanRule::Applies;
// Decides what a fast clean may remove and opens the folders it works in. Rule tables pair a path
// pattern with keep, enter or take, and the target table ties each of them to a kind, a setting
// and an owner. Selected settings become kinds, kinds become roots, and openRoot turns a root into
// a descriptor whose ownership has been checked; decide then answers for one path below it. The
// tables are constant, so the only shared state that changes is the test environment, which is
// read and replaced under a mutex.
constexpr CleanAction Keep = CleanAction::Keep;
constexpr CleanAction Enter = CleanAction::Enter;
constexpr CleanAction Take = CleanAction::Take;

constexpr CleanRule kSystemCaches[] = {
    {"debconf", Applies::Any, Keep},  // the package configuration answers
    {"private", Applies::Any, Keep},  // services' own caches (CacheDirectory=)
    {"ldconfig", Applies::Any, Keep},
    {"apt", Applies::Folders, Enter},
    {"apt/*.bin", Applies::Files, Take},
    {"apt/archives", Applies::Folders, Enter},
    {"apt/archives/*.deb", Applies::Files, Take},
    {"apt/archives/partial", Applies::Folders, Enter},
    {"apt/archives/partial/*", Applies::Files, Take},
    // man-db's index and formatted pages, for every locale; not the
    // CACHEDIR.TAG markers beside them.
    {"man", Applies::Folders, Enter},
    {"man/index.db", Applies::Files, Take},
    {"man/cat*", Applies::Folders, Take},
    {"man/*", Applies::Folders, Enter},
    {"man/*/index.db", Applies::Files, Take},
    {"man/*/cat*", Applies::Folders, Take},
    {"fontconfig", Applies::Folders, Enter},
    {"fontconfig/*.cache-*", Applies::Files, Take},
};

// The final "*" takes whatever the names above it did not keep, so a new exception belongs before
// it. It has one component and thus decides only direct children; what lies below a taken folder
// goes with it.
constexpr CleanRule kUserCaches[] = {
    {"doc", Applies::Any, Keep},  // the document portal's mount point
    {"mozilla", Applies::Any, Keep},
    {"google-chrome", Applies::Any, Keep},
    {"chromium", Applies::Any, Keep},
    {"evolution", Applies::Any, Keep},
    {"ibus", Applies::Any, Keep},  // learned phrases of the input methods
    {"obexd", Applies::Any, Keep},  // the Bluetooth transfer daemon needs the folder, empty as it is
    {"gnome-control-center", Applies::Any, Keep},  // account pictures and backgrounds chosen there
    {"wallpaper", Applies::Any, Keep},
    {"Twinsift", Applies::Any, Keep},
    {"*", Applies::Any, Take},
};

// Rotated logs in /var/log and in the folders directly inside it.
constexpr CleanRule kSystemLogs[] = {
    // apt writes its planner's log compressed: the current one, not a rotated one.
    {"apt/eipp.log.xz", Applies::Files, Keep},
    // What journald has archived (journalctl --vacuum-* removes these).
    {"journal", Applies::Folders, Enter},
    {"journal/*", Applies::Folders, Enter},
    {"journal/*/*@*.journal", Applies::Files, Take},
    {"journal/*/*.journal~", Applies::Files, Take},
    {"*.[0-9]", Applies::Files, Take},
    {"*.gz", Applies::Files, Take},
    {"*.xz", Applies::Files, Take},
    {"*.old", Applies::Files, Take},
    {"*-[0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9]", Applies::Files, Take},
    {"*", Applies::Folders, Enter},
    {"*/*.[0-9]", Applies::Files, Take},
    {"*/*.gz", Applies::Files, Take},
    {"*/*.xz", Applies::Files, Take},
    {"*/*.old", Applies::Files, Take},
    {"*/*-[0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9]", Applies::Files, Take},
};

constexpr CleanRule kEverything[] = {
    {"*", Applies::Any, Take},
};

// The three folders are entered, not taken, so they outlive their contents. Any other name at the
// top of a trash folder matches nothing and stays.
constexpr CleanRule kTrash[] = {
    {"files", Applies::Folders, Enter},   {"info", Applies::Folders, Enter},
    {"expunged", Applies::Folders, Enter}, {"directorysizes", Applies::Files, Take},
    {"files/*", Applies::Any, Take},      {"info/*", Applies::Any, Take},
    {"expunged/*", Applies::Any, Take},
};

// The row order is the order in which selected kinds and their roots come out. Lookups compare the
// kind field, not the array position.
const std::array<CleanTarget, 6> kTargets = {{
    {0, "system-caches", &SettingItems::systemCaches, true, true, kSystemCaches},
    {1, "user-caches", &SettingItems::userCaches, false, false, kUserCaches},
    {2, "system-logs", &SettingItems::systemLogs, true, false, kSystemLogs},
    {3, "user-logs", &SettingItems::userLogs, false, false, kEverything},
    {4, "trash", &SettingItems::userTrash, false, false, kTrash},
    {5, "downloads", &SettingItems::downloads, false, false, kEverything},
}};

// One held lock among these is enough to count as busy. The list applies while the environment
// names no lock files of its own.
const std::vector<std::string> kPackageLocks = {
    "/var/lib/dpkg/lock-frontend",
    "/var/lib/dpkg/lock",
    "/var/cache/apt/archives/lock",
    "/var/lib/apt/lists/lock",
};

// Guards g_env. Readers copy what they need out of it and let go before using the copy.
std::mutex g_envMutex;
CleanTargets::Environment g_env;

// Whether `relative` (components separated by '/') matches `pattern`
// component by component.
bool matches(std::string_view pattern, std::string_view relative) {
  // fnmatch() needs terminated strings, which pieces of a string_view are not; the two buffers are
  // reused from one component to the next.
  std::string p, r;
  while (true) {
    const size_t ps = pattern.find('/'), rs = relative.find('/');
    if ((ps == std::string_view::npos) != (rs == std::string_view::npos)) return false;
    p.assign(pattern.substr(0, ps));
    r.assign(relative.substr(0, rs));
    // Without flags, a wildcard also matches a leading dot, so "*" covers hidden entries.
    if (::fnmatch(p.c_str(), r.c_str(), 0) != 0) return false;
    if (ps == std::string_view::npos) return true;
    pattern.remove_prefix(ps + 1);
    relative.remove_prefix(rs + 1);
  }
}

// How many trailing components of a trash folder must not be links: the
// trash of another volume lies where anyone may write.
unsigned untrustedComponents(int kind, const std::string& path) {
  // For user 1000, /mnt/usb/.Trash-1000 gives 1 and /mnt/usb/.Trash/1000 gives 2. A trash folder
  // of any other form gives 0 and is resolved with its links followed.
  if (kind != 4) return 0;
  const std::string uid = std::to_string(::getuid());
  auto [parent, name] = removal::splitPath(path);
  if (name == ".Trash-" + uid) return 1;
  if (name == uid && removal::splitPath(parent).second == ".Trash") return 2;
  return 0;
}

int fail(std::string* why, int err, std::string text) {
  if (why) *why = std::move(text);
  return err;
}

}  // namespace

CleanAction CleanTarget::decide(std::string_view relative, bool isFolder) const {
  for (const CleanRule& r : rules) {
    if (r.applies == Applies::Files && isFolder) continue;
    if (r.applies == Applies::Folders && !isFolder) continue;
    if (matches(r.pattern, relative)) return r.action;
  }
  // A name nobody thought of stays: a gap in a table can only leave too much behind.
  return Keep;
}

const std::array<CleanTarget, 6>& CleanTargets::table() { return kTargets; }

// Null for an unknown kind, which rootsOfKind and openRoot use as their validity check. The
// pointer leads into the static table and must not be freed.
const CleanTarget* CleanTargets::targetOfKind(int kind) {
  for (const auto& t : kTargets)
    if (t.kind == kind) return &t;
  return nullptr;
}

const CleanTarget* CleanTargets::targetNamed(std::string_view name) {
  for (const auto& t : kTargets)
    if (name == t.name) return &t;
  return nullptr;
}

// Reads each setting through the row's member pointer, so a new row in the table needs no change
// here.
std::vector<int> CleanTargets::selectedKinds(const SettingItems& items) {
  std::vector<int> kinds;
  for (const auto& t : kTargets)
    if (SettingItems::isSelected(items.*(t.field))) kinds.push_back(t.kind);
  return kinds;
}

// Adds to what foldersArr already holds; it neither clears the vector nor drops duplicates.
void CleanTargets::appendSelectedFolders(const SettingItems* items, std::vector<CleanRoot>& foldersArr) {
  if (!items) {
    platform::NSLog("settingItems is nil.");
    return;
  }
  for (int kind : selectedKinds(*items))
    for (auto& root : rootsOfKind(kind)) foldersArr.push_back(std::move(root));
}

std::vector<CleanRoot> CleanTargets::rootsOfKind(int kind) {
  std::function<std::vector<std::string>(int)> folders;
  {
    // The function is copied and the lock released before the call, so a folders function that
    // itself comes back to packageLocks() does not deadlock.
    std::lock_guard lock(g_envMutex);
    folders = g_env.folders;
  }
  std::vector<CleanRoot> roots;
  if (!targetOfKind(kind)) return roots;
  for (auto& path : folders ? folders(kind) : removal::FolderUtilities::getFolderPath(kind)) {
    // Worked out before the next line moves the path away.
    const unsigned untrusted = untrustedComponents(kind, path);
    roots.push_back({kind, std::move(path), untrusted});
  }
  return roots;
}

std::vector<std::string> CleanTargets::packageLocks() {
  std::lock_guard lock(g_envMutex);
  return g_env.packageLocks.empty() ? kPackageLocks : g_env.packageLocks;
}

bool CleanTargets::packageManagerBusy() {
  for (const std::string& path : packageLocks()) {
    // O_NONBLOCK keeps the open from waiting if the path is a FIFO. Closing the descriptor drops
    // any fcntl locks this process has on the file, so a caller must not hold one there.
    removal::Fd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (!fd.ok()) continue;
    // dpkg and apt take write locks with fcntl(F_SETLK) on these files.
    struct flock fl {};
    // A write lock conflicts with read and write locks alike, and a zero start and length cover
    // the whole file. F_GETLK takes no lock: it sets l_type to F_UNLCK when nothing conflicts.
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    if (::fcntl(fd.get(), F_GETLK, &fl) == 0 && fl.l_type != F_UNLCK) return true;
  }
  return false;
}

void CleanTargets::setEnvironmentForTesting(Environment environment) {
  std::lock_guard lock(g_envMutex);
  g_env = std::move(environment);
}

// Works in two stages: the leading part is resolved with its links, then the untrusted components
// are opened one by one without following any. On failure `out` may already hold a descriptor; its
// path is set only on success.
int openRoot(const CleanRoot& root, OpenedRoot& out, std::string* why) {
  const CleanTarget* target = CleanTargets::targetOfKind(root.kind);
  if (!target || root.path.empty() || root.path[0] != '/') return fail(why, EINVAL, "not a clean target");
  // The trusted part: resolved once, links included.
  std::string prefix = root.path;
  // Filled from the front, as names are peeled off the end: /mnt/usb/.Trash/1000 with 2 untrusted
  // gives {".Trash", "1000"} and the prefix /mnt/usb.
  std::vector<std::string> below;
  for (unsigned i = 0; i < root.untrusted; ++i) {
    auto [parent, name] = removal::splitPath(prefix);
    below.insert(below.begin(), name);
    prefix = parent;
  }
  char resolved[PATH_MAX];
  if (!::realpath(prefix.c_str(), resolved)) return fail(why, errno, "it cannot be found");
  std::string path = resolved;
  if (int err = removal::openFolderPath(path, out.fd); err != 0) return fail(why, err, "it cannot be opened");
  // The rest: real folders only.
  for (size_t i = 0; i < below.size(); ++i) {
    // Each step starts from the descriptor of the folder before it, so renaming a parent meanwhile
    // cannot lead elsewhere. O_PATH needs no read permission on the folder.
    int fd = ::openat(out.fd.get(), below[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      // Saved because the fstatat() below may overwrite it. That second look tells a link or a
      // file in the folder's place (ELOOP) from a missing or unreachable one, which keeps the
      // first error.
      const int err = errno;
      struct stat st;
      if (::fstatat(out.fd.get(), below[i].c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode))
        return fail(why, ELOOP, below[i] + " is not a real folder");
      return fail(why, err, below[i] + " cannot be opened");
    }
    out.fd = removal::Fd(fd);
    path += (path == "/" ? "" : "/") + below[i];
    // True only for a component that has another below it, so <mount>/.Trash-<uid> skips the
    // check. The sticky bit keeps other users from renaming or replacing the user's folder inside
    // the shared one.
    if (i + 1 < below.size()) {  // the shared .Trash of a volume
      struct stat shared;
      if (::fstat(out.fd.get(), &shared) != 0 || !(shared.st_mode & S_ISVTX))
        return fail(why, ELOOP, below[i] + " is not a sticky folder");
    }
  }
  // Read from the descriptor, so the type and owner checks concern the very folder that was
  // opened. The deletion later compares this record with the scan's.
  if (::fstat(out.fd.get(), &out.st) != 0) return fail(why, errno, "it cannot be read");
  if (!S_ISDIR(out.st.st_mode)) return fail(why, ENOTDIR, "it is not a folder");
  const uid_t owner = target->systemOwned ? 0 : ::getuid();
  if (out.st.st_uid != owner) return fail(why, EPERM, "it belongs to another user");
  out.path = std::move(path);
  return 0;
}

}  // namespace twinsift::fastclean
