// SPDX-License-Identifier: GPL-3.0-or-later
#include "removal/Trash.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <vector>

#include "removal/FolderStack.h"

namespace twinsift::removal {
namespace {

// Moves an item to a trash folder on its own mount by renaming it, in the freedesktop.org layout
// of files/, info/ and directorysizes. moveToTrash() opens and checks the item, findTrash() picks
// the home trash or one at the top of the mount, and the .trashinfo is created before the rename
// so that it reserves the name. If a later step fails, that .trashinfo is removed again. Folders
// are held as open descriptors and entries are named relative to them, so a path changed meanwhile
// does not redirect the work. A trashed folder finally gets its size recorded.
constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr size_t kNameMax = 255;
constexpr const char* kInfoSuffix = ".trashinfo";

// The folder `name` of `dirFd`, made with mode 0700 when missing; opened
// without following a link. 0 or the errno (ELOOP / ENOTDIR for a link or
// something else in its place).
int openOrMakeFolder(int dirFd, const char* name, Fd& out, EntryStat& st) {
  // Making it first and accepting EEXIST leaves no gap between a test and the creation; what was
  // already there is examined next.
  if (::mkdirat(dirFd, name, 0700) != 0 && errno != EEXIST) return errno;
  if (int err = statEntry(dirFd, name, st); err != 0) return err;
  if (S_ISLNK(st.st.st_mode)) return ELOOP;
  if (!S_ISDIR(st.st.st_mode)) return ENOTDIR;
  out = Fd(::openat(dirFd, name, kDirFlags));
  if (!out.ok()) return errno;
  EntryStat now;
  if (int err = statEntry(out.get(), "", now); err != 0) return err;
  // The entry could be swapped between the stat and the open. Comparing device and inode proves
  // that `st` describes the folder now held in `out`.
  if (now.st.st_dev != st.st.st_dev || now.st.st_ino != st.st.st_ino) return ESTALE;
  return 0;
}

// A folder only this user may change: owned by them, not writable by others.
bool ownedAndPrivate(const EntryStat& st) {
  // Mode 0755 passes, 0775 does not, because of the group's write bit.
  return S_ISDIR(st.st.st_mode) && st.st.st_uid == ::geteuid() && (st.st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::string dataHomeOf(const Trash::Options& options) {
  // The order is the explicit option, XDG_DATA_HOME, HOME, then the password database. Relative
  // values in the environment are ignored, and the result is empty when nothing gives a home.
  if (!options.dataHome.empty()) return options.dataHome;
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && x[0] == '/') return x;
  std::string home;
  if (const char* h = std::getenv("HOME"); h && h[0] == '/') home = h;
  if (home.empty())
    if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_dir) home = pw->pw_dir;
  return home.empty() ? std::string() : home + "/.local/share";
}

// The folder `path` with every missing folder made (0700), resolved: the
// user's own data folder may lie below a link (/home -> /usr/home).
int openDataHome(const std::string& path, Fd& out, EntryStat& st) {
  if (path.empty() || path[0] != '/') return ENOENT;
  // Makes each prefix in turn: "/home/u/.local" gives "/home", "/home/u" and "/home/u/.local".
  // Starting at 1 skips the root, and the round at pos == size handles the last component.
  for (size_t pos = 1; pos <= path.size(); ++pos) {
    if (pos == path.size() || path[pos] == '/') {
      const std::string prefix = path.substr(0, pos);
      if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return errno;
    }
  }
  char* real = ::realpath(path.c_str(), nullptr);
  if (!real) return errno;
  const std::string resolved = real;
  std::free(real);
  if (int err = openFolderPath(resolved, out); err != 0) return err;
  return statEntry(out.get(), "", st);
}

struct Place {
  Fd trash;            // the trash folder (holds files/, info/, directorysizes)
  std::string folder;  // its path
  std::string topdir;  // "" for the home trash: .trashinfo paths are then absolute
};

// $topdir/.Trash/$uid when it passes the checks, else $topdir/.Trash-$uid.
int topdirTrash(int topFd, const std::string& topdir, const EntryStat& item, Place& out) {
  const std::string uid = std::to_string(::geteuid());
  // Emptied for "/" so that the joined path reads "/.Trash" and not "//.Trash".
  const std::string top = topdir == "/" ? std::string() : topdir;
  EntryStat shared;
  // The shared folder counts only as a real directory with the sticky bit, which stops users from
  // renaming or deleting each other's folders inside it.
  if (statEntry(topFd, ".Trash", shared) == 0 && S_ISDIR(shared.st.st_mode) && (shared.st.st_mode & S_ISVTX)) {
    Fd sharedFd(::openat(topFd, ".Trash", kDirFlags));
    EntryStat now, mine;
    Fd mineFd;
    // Any check that fails here is no error; control falls through to the user's own .Trash-$uid.
    if (sharedFd.ok() && statEntry(sharedFd.get(), "", now) == 0 && now.st.st_ino == shared.st.st_ino &&
        now.st.st_dev == shared.st.st_dev && openOrMakeFolder(sharedFd.get(), uid.c_str(), mineFd, mine) == 0 &&
        mine.st.st_uid == ::geteuid() && !otherMount(item, mine)) {
      out.trash = std::move(mineFd);
      out.folder = top + "/.Trash/" + uid;
      out.topdir = topdir;
      return 0;
    }
  }
  const std::string own = ".Trash-" + uid;
  Fd ownFd;
  EntryStat ownSt;
  // This is the last choice, so its errors go to the caller.
  if (int err = openOrMakeFolder(topFd, own.c_str(), ownFd, ownSt); err != 0) return err;
  if (!ownedAndPrivate(ownSt)) return EPERM;
  // A rename cannot cross mounts, so a folder mounted elsewhere is of no use.
  if (otherMount(item, ownSt)) return EXDEV;
  out.trash = std::move(ownFd);
  out.folder = top + "/" + own;
  out.topdir = topdir;
  return 0;
}

// The trash for `item` (in the folder `dir`): the home trash when the item
// is on the data home's mount, else the trash at the top of its mount.
int findTrash(const std::string& dir, const EntryStat& item, const Trash::Options& options, Place& out) {
  Fd data;
  EntryStat dataSt;
  // A data home that cannot be opened is treated like one on another mount, and the search moves
  // on to the top of the item's mount.
  if (openDataHome(dataHomeOf(options), data, dataSt) == 0 && !otherMount(item, dataSt)) {
    EntryStat st;
    // Once the data home's mount matches, a failure is final and no other trash is tried.
    if (int err = openOrMakeFolder(data.get(), "Trash", out.trash, st); err != 0) return err;
    out.folder = Trash::homeTrash(options);
    out.topdir.clear();
    return 0;
  }
  // The mount's top: the first folder from "/" down that is on the item's mount.
  std::vector<std::string> prefixes{"/"};
  // For "/mnt/usb/a" the list becomes "/", "/mnt", "/mnt/usb", "/mnt/usb/a", outermost first.
  for (size_t pos = 1; pos < dir.size(); ++pos)
    if (dir[pos] == '/') prefixes.push_back(dir.substr(0, pos));
  if (dir != "/") prefixes.push_back(dir);
  for (const std::string& prefix : prefixes) {
    Fd fd;
    EntryStat st;
    if (int err = openFolderPath(prefix, fd); err != 0) return err;
    if (int err = statEntry(fd.get(), "", st); err != 0) return err;
    // Going down from the root, the first match is the highest folder on the item's mount.
    if (!otherMount(item, st)) return topdirTrash(fd.get(), prefix, item, out);
  }
  return ENOENT;
}

std::string deletionDate() {
  const time_t now = std::time(nullptr);
  struct tm tm;
  // Local time, written without an offset. localtime_r fills this struct and not a buffer shared
  // between threads.
  localtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
  return buf;
}

bool writeAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    // write() may take only part of the text, so the loop carries on from `done`.
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

std::string readAll(int dirFd, const char* name) {
  std::string text;
  Fd fd(::openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  // A missing file or a link reads as empty text, so the first trashed folder starts a new
  // directorysizes.
  if (!fd.ok()) return text;
  char buf[8192];
  ssize_t n;
  while ((n = ::read(fd.get(), buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  return text;
}

// The disk space of the folder `fd` and everything in it, as `du -B1`
// counts it; links are not followed, other mounts not entered.
uint64_t diskUsage(Fd fd) {
  uint64_t total = 0;
  EntryStat top;
  if (statEntry(fd.get(), "", top) != 0) return 0;
  // st_blocks counts units of 512 bytes whatever the file system's block size: 8 blocks are 4096
  // bytes.
  total += static_cast<uint64_t>(top.st.st_blocks) * 512;
  // An explicit stack of open folders replaces recursion, so deep trees do not use up the call
  // stack. What cannot be examined or listed is left out of the sum.
  std::vector<Fd> pending;
  pending.push_back(std::move(fd));
  while (!pending.empty()) {
    Fd dir = std::move(pending.back());
    pending.pop_back();
    std::vector<std::string> names;
    if (listFolder(dir.get(), names) != 0) continue;
    for (const std::string& n : names) {
      EntryStat st;
      if (statEntry(dir.get(), n.c_str(), st) != 0) continue;
      total += static_cast<uint64_t>(st.st.st_blocks) * 512;
      // A folder on another mount adds its own blocks but is not entered.
      if (S_ISDIR(st.st.st_mode) && !otherMount(top, st)) {
        Fd sub(::openat(dir.get(), n.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (sub.ok()) pending.push_back(std::move(sub));
      }
    }
  }
  return total;
}

std::string randomSuffix() {
  // One generator per thread, so no lock is needed.
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  char buf[24];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(rng()));
  return buf;
}

// Adds the line of the trashed folder `name` to directorysizes, and drops
// the lines of entries that are no longer in files/.
void noteFolderSize(const Place& place, int filesFd, int infoFd, const std::string& name) {
  const std::string infoName = name + kInfoSuffix;
  EntryStat info;
  // The line records the modification time of the .trashinfo, so that file has to exist before
  // this is called.
  if (statEntry(infoFd, infoName.c_str(), info) != 0) return;
  Fd folder(::openat(filesFd, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder.ok()) return;
  const uint64_t size = diskUsage(std::move(folder));

  std::string kept;
  const std::string old = readAll(place.trash.get(), "directorysizes");
  size_t pos = 0;
  while (pos < old.size()) {
    size_t end = old.find('\n', pos);
    // A last line without a newline is still taken.
    if (end == std::string::npos) end = old.size();
    const std::string line = old.substr(pos, end - pos);
    pos = end + 1;
    // Encoded names hold no space, so the last one marks where the name starts: "4096 1700
    // My%20Docs" yields "My Docs".
    const size_t space = line.rfind(' ');
    std::string entry;
    struct stat st;
    // Dropped are lines that do not parse, an older line for this same name, names with a slash,
    // which could point outside files/, and names no longer there.
    if (space == std::string::npos || !Trash::decodePath(line.substr(space + 1), entry) || entry == name ||
        entry.find('/') != std::string::npos || ::fstatat(filesFd, entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
      continue;
    kept += line + "\n";
  }
  kept += std::to_string(size) + " " + std::to_string(info.st.st_mtim.tv_sec) + " " + Trash::encodePath(name) + "\n";

  // The new text goes to a temporary file that is renamed over the old one, so a reader sees
  // either the old list or the new one, never half of it.
  const std::string temp = "directorysizes." + randomSuffix();
  Fd out(::openat(place.trash.get(), temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!out.ok()) return;
  const bool written = writeAll(out.get(), kept);
  // Closed before the rename; `written` already holds the result.
  out.reset();
  if (!written || ::renameat(place.trash.get(), temp.c_str(), place.trash.get(), "directorysizes") != 0)
    ::unlinkat(place.trash.get(), temp.c_str(), 0);
}

// The name in files/ and info/ for an item called `name`: the same, or with
// ".N" added; shortened so that NAME.trashinfo fits a file name.
std::string candidateName(const std::string& name, unsigned attempt) {
  // Attempt 0 adds nothing and attempt 1 adds ".2", so numbering starts at the second item of that
  // name.
  const std::string tail = attempt == 0 ? std::string() : "." + std::to_string(attempt + 1);
  // Counted in bytes: 255 less the 10 of ".trashinfo" leaves 245 for the first attempt and 243
  // with ".2".
  const size_t room = kNameMax - std::strlen(kInfoSuffix) - tail.size();
  return (name.size() > room ? name.substr(0, room) : name) + tail;
}

}  // namespace

std::string Trash::encodePath(const std::string& path) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // The unsigned type matters: a byte above 127 in a signed char would give a negative index into
  // `hex`. A space becomes "%20", and '/' stays so that the path keeps its shape.
  for (unsigned char c : path) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~' || c == '/') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

bool Trash::decodePath(const std::string& text, std::string& out) {
  out.clear();
  auto value = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // A '%' with fewer than two digits after it gives -1 and the text is refused; `out` then holds
    // the part decoded so far.
    const int hi = i + 1 < text.size() ? value(text[i + 1]) : -1;
    const int lo = i + 2 < text.size() ? value(text[i + 2]) : -1;
    if (hi < 0 || lo < 0) return false;
    // "%2F" gives 2 * 16 + 15 = 47, which is '/'.
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return true;
}

// Only names the folder and makes nothing; empty when no data home is known.
std::string Trash::homeTrash(const Options& options) {
  const std::string data = dataHomeOf(options);
  return data.empty() ? std::string() : data + "/Trash";
}

RemovalOutcome Trash::moveToTrash(const std::string& path, const ItemIdentity& expected, std::string* trashedTo,
                                  const Options& options) {
  TreeRemover::Opened opened;
  // The parent stays open in `opened`, and the references below point into it, so it must outlive
  // them.
  if (auto refusal = TreeRemover::openItem(path, expected, opened)) return *refusal;
  const Fd& parent = opened.parent;
  const std::string& name = opened.name;
  const EntryStat& parentSt = opened.parentSt;
  const EntryStat& item = opened.item;
  const std::string dir = splitPath(path).first;
  // The kernel refuses to rename a mount point, so this is settled before any trash folder is
  // made.
  if (S_ISDIR(item.st.st_mode) && otherMount(parentSt, item))
    return RemovalOutcome::failed(EBUSY, "it is a mount point");

  Place place;
  if (int err = findTrash(dir, item, options, place); err != 0)
    return RemovalOutcome::failed(err, std::string("no trash can be used on its volume: ") + std::strerror(err));
  Fd files, info;
  EntryStat filesSt, infoSt;
  if (int err = openOrMakeFolder(place.trash.get(), "files", files, filesSt); err != 0)
    return RemovalOutcome::failed(err, "cannot open the trash's files folder in " + place.folder);
  if (int err = openOrMakeFolder(place.trash.get(), "info", info, infoSt); err != 0)
    return RemovalOutcome::failed(err, "cannot open the trash's info folder in " + place.folder);
  // files/ may itself be a mount, even when the trash folder around it is on the right one.
  if (otherMount(item, filesSt)) return RemovalOutcome::failed(EXDEV, "its trash is on another file system");

  std::string original = path;
  // Trashes at a mount's top store paths relative to it: with topdir "/mnt/usb", "/mnt/usb/b/c"
  // becomes "b/c". For "/" just the leading slash goes, since topdir.size() + 1 would cut one
  // character too many.
  if (!place.topdir.empty())
    original = place.topdir == "/" ? path.substr(1) : path.substr(place.topdir.size() + 1);
  const std::string infoText =
      "[Trash Info]\nPath=" + encodePath(original) + "\nDeletionDate=" + deletionDate() + "\n";

  for (unsigned attempt = 0; attempt < 1000; ++attempt) {
    const std::string entry = candidateName(name, attempt);
    const std::string infoName = entry + kInfoSuffix;
    // O_EXCL makes the creation a reservation: of two processes wanting the same name, one gets it
    // and the other moves on to the next.
    Fd infoFile(::openat(info.get(), infoName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!infoFile.ok()) {
      if (errno == EEXIST) continue;
      return RemovalOutcome::failed(errno, "cannot write its .trashinfo in " + place.folder);
    }
    // Synced before the move, so that the record of where the item came from is on disk before the
    // item leaves its place.
    const bool written = writeAll(infoFile.get(), infoText) && ::fsync(infoFile.get()) == 0;
    // Saved at once, because closing and unlinking may change errno.
    const int writeErr = errno;
    infoFile.reset();
    if (!written) {
      ::unlinkat(info.get(), infoName.c_str(), 0);
      return RemovalOutcome::failed(writeErr, "cannot write its .trashinfo in " + place.folder);
    }
    // Still the entry the search saw, just before it moves.
    EntryStat now;
    const char* why = statEntry(parent.get(), name.c_str(), now) != 0 ? "it is gone"
                                                                       : expected.differenceTo(ItemIdentity::of(now.st));
    if (why) {
      ::unlinkat(info.get(), infoName.c_str(), 0);
      return RemovalOutcome::skipped(why);
    }
    // RENAME_NOREPLACE makes a taken name fail with EEXIST; a plain rename could overwrite a file
    // trashed earlier.
    if (::renameat2(parent.get(), name.c_str(), files.get(), entry.c_str(), RENAME_NOREPLACE) != 0) {
      const int err = errno;
      ::unlinkat(info.get(), infoName.c_str(), 0);
      if (err == EEXIST) continue;  // an entry without its .trashinfo has the name
      if (err == EXDEV) return RemovalOutcome::failed(err, "its trash is on another file system");
      return RemovalOutcome::failed(err);
    }
    // The item has moved by now, so trouble in recording the size does not change the outcome.
    if (S_ISDIR(item.st.st_mode)) noteFolderSize(place, files.get(), info.get(), entry);
    if (trashedTo) *trashedTo = place.folder + "/files/" + entry;
    return RemovalOutcome::done();
  }
  // Reached after 1000 attempts, the last of which tried the suffix ".1000".
  return RemovalOutcome::failed(EEXIST, "every name for it is taken in " + place.folder);
}

}  // namespace twinsift::removal
