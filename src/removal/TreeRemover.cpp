// SPDX-License-Identifier: GPL-3.0-or-later
#include "removal/TreeRemover.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "removal/FolderStack.h"

namespace twinsift::removal {
namespace {

// Mode changes go through a descriptor of the folder (O_PATH descriptors
// take no fchmod(), their /proc name does, and never leads elsewhere).
bool chmodThrough(int fd, mode_t mode) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  // Flags 0 make the call follow the /proc link, so the mode lands on the folder the descriptor
  // holds, whatever its path is by now.
  return ::fchmodat(AT_FDCWD, self.c_str(), mode, 0) == 0;
}

// Foretells whether the kernel would allow the unlink, without trying it: write and search rights
// on the folder, checked with the effective ids, then the sticky bit rule. In a 1777 folder owned
// by root, user 1001 gets false for an item of user 1000.
bool mayUnlinkFrom(int parentFd, const struct stat& parent, const struct stat& item) {
  if (::faccessat(parentFd, ".", W_OK | X_OK, AT_EACCESS) != 0) return false;
  const uid_t me = ::geteuid();
  return !((parent.st_mode & S_ISVTX) && me != 0 && me != item.st_uid && me != parent.st_uid);
}

// One removal of one folder tree. It keeps references to the options and the item, so both must
// outlive it. The last of m_frames belongs to the folder on top of the FolderStack; the two grow
// and shrink together.
class Walk {
 public:
  Walk(const TreeRemover::Options& opt, const EntryStat& item) : m_opt(opt), m_item(item) {}

  // Removes the folder `name` of `parent` (seen as m_item) with everything
  // in it; true when it is gone.
  bool removeFolder(Fd parent, const struct stat& parentSt, const std::string& name);

  RemovalOutcome outcome(bool gone) const;

 private:
  // The names are read once, on entering; next is the first one not yet dealt with, so the walk
  // resumes there after coming back from a subfolder.
  struct Frame {
    std::vector<std::string> names;
    size_t next = 0;
    bool keep = false;  // something inside stayed: the folder stays too
    bool granted = false;
    mode_t oldMode = 0;
    Fd self;  // the folder itself while its old mode is to come back
  };

  bool enter(FolderStack& stack, const std::string& name, const EntryStat& seen, bool top);
  void note(const std::string& relative, int err, const char* what = nullptr);
  // `name` in the top folder, relative to the item (the stack's first level).
  static std::string below(const FolderStack& stack, const std::string& name) {
    const std::string here = stack.relativePath(2);
    return here.empty() ? name : here + "/" + name;
  }

  const TreeRemover::Options& m_opt;
  const EntryStat& m_item;
  std::vector<Frame> m_frames;
  // Counts entries below the item, not the item itself; outcome() tells PartlyRemoved from
  // NotRemoved by it.
  size_t m_removed = 0;
  int m_error = 0;
  std::string m_firstWhat;
  std::vector<std::string> m_stayed;
};

// The first call fixes the error and reason of the whole removal. Later ones only add to the list,
// and once it holds kMaxStayed entries they leave no trace.
void Walk::note(const std::string& relative, int err, const char* what) {
  if (m_error == 0) {
    m_error = err;
    m_firstWhat = what ? what : std::strerror(err);
  }
  if (m_stayed.size() < RemovalOutcome::kMaxStayed)
    m_stayed.push_back(what ? relative + " (" + what + ")" : relative + " (" + std::strerror(err) + ")");
}

// Enters the folder `name` of the top folder and reads its names. false when
// it could not even be entered (the caller notes it).
bool Walk::enter(FolderStack& stack, const std::string& name, const EntryStat& seen, bool top) {
  // A failure here adds no frame, so the last frame is still the folder above.
  if (int err = stack.push(name, seen.st); err != 0) {
    note(top ? std::string(".") : below(stack, name), err,
         err == ELOOP || err == ESTALE ? "replaced during the removal" : nullptr);
    return false;
  }
  Frame f;
  const mode_t mode = seen.st.st_mode & 07777;
  // Done before the listing, which needs the read right: 0500 becomes 0700, 0555 becomes 0755. The
  // frame keeps its own duplicate of the descriptor because the old mode may have to come back
  // after the stack has left this folder.
  if (m_opt.grantOwnerRights && seen.st.st_uid == ::geteuid() && (mode & S_IRWXU) != S_IRWXU) {
    Fd self(::dup(stack.top()));
    if (self.ok() && chmodThrough(self.get(), mode | S_IRWXU)) {
      f.granted = true;
      f.oldMode = mode;
      f.self = std::move(self);
    }
  }
  // The frame is pushed even when the listing fails, so that the folder is left the usual way and
  // its old mode restored.
  if (int err = listFolder(stack.top(), f.names); err != 0) {
    note(top ? std::string(".") : stack.relativePath(2), err);
    f.keep = true;
  }
  m_frames.push_back(std::move(f));
  return true;
}

// Works depth first in a loop instead of recursion. For an item holding file x and then folder b:
// x is unlinked, b entered, emptied, left and removed from the item, then the item is removed from
// its parent.
bool Walk::removeFolder(Fd parent, const struct stat& parentSt, const std::string& name) {
  FolderStack stack(std::move(parent), parentSt);
  if (!enter(stack, name, m_item, true)) return false;
  bool gone = false;
  while (!m_frames.empty()) {
    Frame& f = m_frames.back();
    if (f.next < f.names.size()) {
      const std::string child = f.names[f.next++];
      const int dir = stack.top();
      EntryStat seen;
      if (int err = statEntry(dir, child.c_str(), seen); err != 0) {
        if (err == ENOENT) continue;  // gone meanwhile: gone all the same
        note(below(stack, child), err);
        f.keep = true;
        continue;
      }
      if (!S_ISDIR(seen.st.st_mode)) {
        // Without AT_REMOVEDIR this takes no folder: if one has replaced the entry since it was
        // read, the call fails and the entry is noted as stayed.
        if (::unlinkat(dir, child.c_str(), 0) == 0) {
          ++m_removed;
        } else if (errno != ENOENT) {
          note(below(stack, child), errno);
          f.keep = true;
        }
        continue;
      }
      if (otherMount(m_item, seen)) {
        note(below(stack, child), EXDEV, "another file system");
        f.keep = true;
        continue;
      }
      // A successful enter() may move the frames to new memory, so f must not be used after it.
      // After a failed one the last frame is still the parent, which now has to stay.
      if (!enter(stack, child, seen, false)) m_frames[m_frames.size() - 1].keep = true;
      continue;
    }

    // Every entry of the top folder has been dealt with: remove it, or put
    // its old mode back when it has to stay.
    Frame done = std::move(f);
    m_frames.pop_back();
    // Read before stack.pop(): the folder is removed by this name from the folder above, which is
    // the stack's top only after the pop.
    const std::string folderName = stack.topName();
    // Only for a report: a deep tree must not pay for the whole path at every level.
    auto relative = [&] { return m_frames.empty() ? std::string(".") : below(stack, folderName); };
    if (int err = stack.pop(); err != 0) {
      // The folder above was moved away meanwhile: stop here.
      if (done.granted) chmodThrough(done.self.get(), done.oldMode);
      note(m_frames.empty() ? std::string(".") : folderName, err, "a folder above it was moved during the removal");
      // Each frame with a changed mode has its own descriptor, so the modes can be put back
      // although the way up is lost.
      for (Frame& rest : m_frames)
        if (rest.granted) chmodThrough(rest.self.get(), rest.oldMode);
      m_frames.clear();
      break;
    }
    bool removed = false;
    if (!done.keep) {
      // Takes an empty folder only: an entry added since the listing makes it fail, and the folder
      // stays.
      if (::unlinkat(stack.top(), folderName.c_str(), AT_REMOVEDIR) == 0) {
        removed = true;
        if (m_frames.empty())
          gone = true;
        else
          ++m_removed;
      } else if (errno != ENOENT || m_frames.empty()) {
        note(relative(), errno);
      } else {
        removed = true;
      }
    }
    if (!removed) {
      if (done.granted) chmodThrough(done.self.get(), done.oldMode);
      // Passes upwards one level at a time: one file that stays keeps each folder between it and
      // the item, while their other entries still go.
      if (!m_frames.empty()) m_frames.back().keep = true;
    }
  }
  return gone;
}

RemovalOutcome Walk::outcome(bool gone) const {
  if (gone) return RemovalOutcome::done();
  RemovalOutcome r;
  r.status = m_removed > 0 ? RemovalOutcome::Status::PartlyRemoved : RemovalOutcome::Status::NotRemoved;
  // EIO stands in when no error was noted, so a failure never carries error 0.
  r.error = m_error ? m_error : EIO;
  r.stayed = m_stayed;
  r.reason = m_firstWhat.empty() ? std::strerror(r.error) : m_firstWhat;
  return r;
}

}  // namespace

RemovalOutcome RemovalOutcome::failed(int err, std::string why) {
  RemovalOutcome r;
  r.status = Status::NotRemoved;
  r.error = err;
  r.reason = why.empty() ? std::strerror(err) : std::move(why);
  return r;
}

std::string RemovalOutcome::describe() const {
  std::string out;
  switch (status) {
    case Status::Removed: return "removed";
    case Status::PartlyRemoved: out = "partly removed: " + reason; break;
    case Status::NotRemoved: out = "not removed: " + reason; break;
    case Status::Skipped: out = "left alone: " + reason; break;
  }
  if (!stayed.empty()) {
    out += "; stayed: ";
    for (size_t i = 0; i < stayed.size(); ++i) out += (i ? ", " : "") + stayed[i];
  }
  return out;
}

// Each step runs only while e is 0, so st is read only after fstatat() has filled it. On success
// `err` receives 0.
ItemIdentity TreeRemover::identityAt(const std::string& path, int* err) {
  auto [dir, name] = splitPath(path);
  Fd parent;
  int e = (path.empty() || path[0] != '/' || name.empty() || name == "." || name == "..") ? EINVAL
                                                                                          : openFolderPath(dir, parent);
  struct stat st;
  if (e == 0 && ::fstatat(parent.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) e = errno;
  if (err) *err = e;
  return e == 0 ? ItemIdentity::of(st) : ItemIdentity();
}

// Fills `out` step by step, so after a refusal it may be half filled; use it only on nullopt. A
// link or a non-folder on the way counts as Skipped, other errors such as ENOENT as NotRemoved.
std::optional<RemovalOutcome> TreeRemover::openItem(const std::string& path, const ItemIdentity& expected,
                                                    Opened& out) {
  if (path.empty() || path[0] != '/') return RemovalOutcome::failed(EINVAL, "not an absolute path");
  auto [dir, name] = splitPath(path);
  if (name.empty() || name == "." || name == ".." || name == "/")
    return RemovalOutcome::failed(EINVAL, "not a removable path");
  out.name = name;
  std::string failedAt;
  if (int err = openFolderPath(dir, out.parent, &failedAt); err != 0) {
    if (err == ELOOP) return RemovalOutcome::skipped("a folder of its path is a link: " + failedAt);
    if (err == ENOTDIR) return RemovalOutcome::skipped("a folder of its path is no longer a folder: " + failedAt);
    return RemovalOutcome::failed(err);
  }
  if (int err = statEntry(out.parent.get(), "", out.parentSt); err != 0) return RemovalOutcome::failed(err);
  if (int err = statEntry(out.parent.get(), name.c_str(), out.item); err != 0) return RemovalOutcome::failed(err);
  if (const char* why = expected.differenceTo(ItemIdentity::of(out.item.st))) return RemovalOutcome::skipped(why);
  return std::nullopt;
}

RemovalOutcome TreeRemover::removeItem(const std::string& path, const ItemIdentity& expected, const Options& options) {
  Opened opened;
  if (auto refusal = openItem(path, expected, opened)) return *refusal;
  Fd parent = std::move(opened.parent);
  const std::string& name = opened.name;
  const EntryStat& parentSeen = opened.parentSt;
  const EntryStat& item = opened.item;
  if (options.requireUnlinkable && !mayUnlinkFrom(parent.get(), parentSeen.st, item.st))
    return RemovalOutcome::failed(EACCES);

  if (!S_ISDIR(item.st.st_mode)) {
    if (::unlinkat(parent.get(), name.c_str(), 0) != 0) return RemovalOutcome::failed(errno);
    return RemovalOutcome::done();
  }
  // The walk compares mounts with the item itself, so it would not notice that the item is one;
  // unchecked, its contents would go before the final rmdir failed.
  if (otherMount(parentSeen, item)) return RemovalOutcome::failed(EBUSY, "it is a mount point");
  Walk walk(options, item);
  const bool gone = walk.removeFolder(std::move(parent), parentSeen.st, name);
  return walk.outcome(gone);
}

}  // namespace twinsift::removal
