// SPDX-License-Identifier: GPL-3.0-or-later
#include "dupengine/FindDuplicateApp.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "dupengine/DupLog.h"
#include "dupengine/PathText.h"
#include "dupengine/algorithm.h"
#include "platform/FileSystems.h"
#include "removal/FolderStack.h"

namespace twinsift::dup {
namespace {

using removal::Fd;
using removal::FolderStack;
using removal::ItemIdentity;

std::string errorText(int err) { return std::strerror(err); }

// What FolderStack::push checks of a folder: its device and inode.
struct stat statOf(const ItemIdentity& id) {
  struct stat st {};
  st.st_dev = static_cast<dev_t>(id.dev);
  st.st_ino = static_cast<ino_t>(id.ino);
  st.st_mode = static_cast<mode_t>(id.type);
  return st;
}

// The text of the link `name` in the folder `dirFd`; 0 or the errno.
int readLink(int dirFd, const std::string& name, std::string& text) {
  std::string buf(256, '\0');
  for (;;) {
    ssize_t n = ::readlinkat(dirFd, name.c_str(), buf.data(), buf.size());
    if (n < 0) return errno;
    if (static_cast<size_t>(n) < buf.size()) {
      buf.resize(static_cast<size_t>(n));
      text = std::move(buf);
      return 0;
    }
    buf.resize(buf.size() * 2);
  }
}

std::string whyNotEntered(const std::string& rel, int err) {
  if (err == ELOOP) return "a folder of its path is a link: " + rel;
  if (err == ESTALE || err == ENOTDIR) return "another item is in the place of the folder " + rel;
  return rel + " cannot be opened: " + errorText(err);
}

// Lists the bundle folder `root` (whose stat is `st`) into `item`: "" or why
// it could not be listed completely. Depth first with a stack of its own,
// every folder entered through FolderStack, every name sorted.
std::string listBundle(Fd root, const struct stat& st, AppAttrbItem& item, const std::atomic<bool>* stop) {
  item.identity = ItemIdentity::of(st);
  item.AllFileInDirectory.clear();
  item.DirectorySize = 0;
  auto& entries = item.AllFileInDirectory;
  FolderStack folders(std::move(root), st);
  // The names still to visit of each folder entered, the lowest last.
  struct Level {
    uint32_t folder;
    std::vector<std::string> names;
    size_t next = 0;
  };
  std::vector<Level> levels;
  auto enter = [&](uint32_t folder) {
    Level level{folder, {}};
    if (int err = removal::listFolder(folders.top(), level.names)) return err;
    std::sort(level.names.begin(), level.names.end());
    levels.push_back(std::move(level));
    return 0;
  };
  auto folderPath = [&](uint32_t folder) {
    return folder == AppEntry::kInBundle ? std::string(".") : item.relativePath(folder);
  };
  auto pathOf = [&](uint32_t folder, const std::string& name) {
    return folder == AppEntry::kInBundle ? name : item.relativePath(folder) + "/" + name;
  };

  if (int err = enter(AppEntry::kInBundle)) return "it cannot be read: " + errorText(err);
  while (!levels.empty()) {
    if (stop && stop->load(std::memory_order_relaxed)) return "the search was stopped";
    Level& level = levels.back();
    if (level.next == level.names.size()) {
      levels.pop_back();
      if (!levels.empty() && folders.pop() != 0)
        return "a folder of it was moved while it was read: " + folderPath(levels.back().folder);
      continue;
    }
    const uint32_t parent = level.folder;
    std::string name = std::move(level.names[level.next++]);
    struct stat est;
    if (::fstatat(folders.top(), name.c_str(), &est, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) continue;  // gone since its folder was read
      return pathOf(parent, name) + " cannot be read: " + errorText(errno);
    }
    if (entries.size() >= AppEntry::kInBundle) return "it holds too many entries";
    const auto index = static_cast<uint32_t>(entries.size());
    AppEntry& entry = entries.emplace_back();
    entry.parent = parent;
    entry.name = std::move(name);
    entry.identity = ItemIdentity::of(est);
    if (!S_ISDIR(est.st_mode)) {
      item.DirectorySize += static_cast<uint64_t>(est.st_size);
      if (S_ISLNK(est.st_mode)) {
        if (int err = readLink(folders.top(), entry.name, entry.linkText))
          return item.relativePath(index) + " cannot be read: " + errorText(err);
      }
      continue;
    }
    if (int err = folders.push(entry.name, est)) return whyNotEntered(item.relativePath(index), err);
    if (int err = enter(index)) return item.relativePath(index) + " cannot be read: " + errorText(err);
  }
  return {};
}

// Same relative path, same kind, and what can be told without reading.
bool sameShape(const AppEntry& a, const AppEntry& b) {
  if (a.parent != b.parent || a.name != b.name || a.identity.type != b.identity.type) return false;
  if (S_ISREG(a.identity.type)) return a.identity.size == b.identity.size;
  if (S_ISLNK(a.identity.type)) return a.linkText == b.linkText;
  return true;  // a folder, or an item that is never read (FIFO, socket, device)
}

// Opens a listed bundle folder again as the search reached it; it must be
// the folder listed.
bool openListed(const AppAttrbItem& bundle, Fd& fd, struct stat& st) {
  fd = Fd(platform::openLongPath(bundle.DirectoryPathName, O_PATH | O_DIRECTORY | O_CLOEXEC));
  return fd.ok() && ::fstat(fd.get(), &st) == 0 && bundle.identity.sameFile(ItemIdentity::of(st));
}

// Walks two bundles of the same shape side by side and calls visit(entry of
// a, its folder, entry of b, its folder) for each pair of regular files that
// are not empty. False as soon as a folder cannot be entered again, `visit`
// says false or `stop` is set.
template <class Visit>
bool walkSideBySide(AppAttrbItem& a, AppAttrbItem& b, const std::atomic<bool>& stop, Visit visit) {
  Fd fa, fb;
  struct stat sa, sb;
  if (!openListed(a, fa, sa) || !openListed(b, fb, sb)) return false;
  FolderStack ta(std::move(fa), sa), tb(std::move(fb), sb);
  std::vector<uint32_t> entered{AppEntry::kInBundle};
  for (size_t i = 0; i < a.AllFileInDirectory.size(); ++i) {
    if (stop.load(std::memory_order_relaxed)) return false;
    AppEntry& ea = a.AllFileInDirectory[i];
    AppEntry& eb = b.AllFileInDirectory[i];
    while (entered.size() > 1 && entered.back() != ea.parent) {
      entered.pop_back();
      if (ta.pop() != 0 || tb.pop() != 0) return false;
    }
    if (entered.back() != ea.parent) return false;
    if (ea.identity.isFolder()) {
      if (ta.push(ea.name, statOf(ea.identity)) != 0 || tb.push(eb.name, statOf(eb.identity)) != 0) return false;
      entered.push_back(static_cast<uint32_t>(i));
    } else if (S_ISREG(ea.identity.type) && ea.identity.size > 0) {
      if (!visit(ea, ta.top(), eb, tb.top())) return false;
    }
  }
  return true;
}

FileLocation locationOf(const AppEntry& e, int dirFd) { return FileLocation::entry(dirFd, e.name, e.identity); }

// The entry's CRCs, computed when not known yet (0).
bool headCrcOf(algorithm& matcher, AppEntry& e, int dirFd) {
  return e.headCrc != 0 || matcher.getMD5_1K(locationOf(e, dirFd), e.headCrc);
}
bool wholeCrcOf(algorithm& matcher, AppEntry& e, int dirFd) {
  return e.wholeCrc != 0 || matcher.getMD5(locationOf(e, dirFd), e.wholeCrc);
}

}  // namespace

std::string FindDuplicateApp::m_CurrentSearchFile() const {
  std::lock_guard lock(m_mutex);
  return m_currentSearchFile;
}

void FindDuplicateApp::setM_CurrentSearchFile(const std::string& path) {
  std::lock_guard lock(m_mutex);
  m_currentSearchFile = path;
}

bool FindDuplicateApp::getAllFilePathName(const std::string& path, AppAttrbItem& item) {
  // The bundle folder as the walk reached it (a link directly inside the
  // chosen folder may lead there, the path may be longer than PATH_MAX);
  // nothing below it is followed.
  Fd fd(platform::openLongPath(path, O_PATH | O_DIRECTORY | O_CLOEXEC));
  struct stat st;
  if (!fd.ok() || ::fstat(fd.get(), &st) != 0) return false;
  std::string why = listBundle(std::move(fd), st, item, &m_stop);
  if (!why.empty()) {
    if (!m_stop) DUP_NOTE("bundle left out:%s: %s", path.c_str(), why.c_str());
    return false;
  }
  setM_CurrentSearchFile({});
  return true;
}

bool FindDuplicateApp::InitInputAppDirectory(const std::vector<std::string>& paths) {
  for (const auto& p : paths) {
    auto item = std::make_shared<AppAttrbItem>();
    item->DirectoryPathName = p;
    item->DirectoryName = lastPathComponent(p);
    if (getAllFilePathName(p, *item)) m_AllAppItem.push_back(std::move(item));
  }
  return true;
}

bool FindDuplicateApp::getSameSizeDirInArray(const std::vector<AppItemPtr>& items, const AppItemPtr& item,
                                             std::vector<AppItemPtr>& out) {
  for (const auto& x : items) {
    if (x->DirectorySize == item->DirectorySize) out.push_back(x);
  }
  return true;
}

bool FindDuplicateApp::CompareDir(const AppItemPtr& a, const AppItemPtr& b) {
  if (!a || !b || a->AllFileInDirectory.size() != b->AllFileInDirectory.size()) return false;
  for (size_t i = 0; i < a->AllFileInDirectory.size(); ++i) {
    if (!sameShape(a->AllFileInDirectory[i], b->AllFileInDirectory[i])) return false;
  }
  algorithm matcher;
  // The heads of all files first: bundles that differ mostly differ there.
  bool heads = walkSideBySide(*a, *b, m_stop, [&](AppEntry& x, int dx, AppEntry& y, int dy) {
    return headCrcOf(matcher, x, dx) && headCrcOf(matcher, y, dy) && x.headCrc == y.headCrc;
  });
  if (!heads) return false;
  return walkSideBySide(*a, *b, m_stop, [&](AppEntry& x, int dx, AppEntry& y, int dy) {
    // Equal CRCs do not prove equal files: confirm byte for byte.
    return wholeCrcOf(matcher, x, dx) && wholeCrcOf(matcher, y, dy) && x.wholeCrc == y.wholeCrc &&
           sameContents(locationOf(x, dx), locationOf(y, dy));
  });
}

bool FindDuplicateApp::getDuplicateAppDirInArray(const std::vector<AppItemPtr>& items, const AppItemPtr& ref,
                                                 std::vector<AppItemPtr>& out) {
  std::vector<AppItemPtr> same;
  getSameSizeDirInArray(items, ref, same);
  for (const auto& x : same) {
    if (CompareDir(ref, x)) out.push_back(x);
  }
  if (!out.empty()) out.push_back(ref);
  return true;
}

bool FindDuplicateApp::FindAppInArray(const std::vector<std::string>& paths,
                                      std::vector<std::vector<AppItemPtr>>& out) {
  InitInputAppDirectory(paths);
  m_AppCount = paths.size();
  while (!m_AllAppItem.empty()) {
    if (m_stop) break;
    AppItemPtr ref = m_AllAppItem.front();
    setM_CurrentSearchFile(ref->DirectoryPathName);
    m_AllAppItem.erase(m_AllAppItem.begin());
    std::vector<AppItemPtr> group;
    getDuplicateAppDirInArray(m_AllAppItem, ref, group);
    if (!group.empty()) {
      std::erase_if(m_AllAppItem,
                    [&](const AppItemPtr& x) { return std::find(group.begin(), group.end(), x) != group.end(); });
      out.push_back(std::move(group));
    }
    m_progress = static_cast<uint32_t>((m_AppCount - m_AllAppItem.size()) * 100 / m_AppCount);
  }
  return true;
}

std::string FindDuplicateApp::changedSinceSearch(const AppAttrbItem& bundle, const std::string& path) {
  Fd fd;
  std::string failedAt;
  if (int err = removal::openFolderPath(path, fd, &failedAt)) {
    if (err == ELOOP) return "a folder of its path is a link: " + failedAt;
    if (err == ENOENT) return "it is gone";
    if (err == ENOTDIR) return "a folder of its path is no folder now: " + failedAt;
    return "it cannot be opened: " + errorText(err);
  }
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return "it cannot be read: " + errorText(errno);
  const ItemIdentity folderNow = ItemIdentity::of(st);
  if (const char* d = bundle.identity.withoutTimes().differenceTo(folderNow)) return d;
  AppAttrbItem now;
  std::string why = listBundle(std::move(fd), st, now, nullptr);
  if (!why.empty()) return why;

  // The same relative paths? Both listings are in one order, so where they
  // first part tells which of them holds an entry that the other lacks.
  const auto& was = bundle.AllFileInDirectory;
  const auto& is = now.AllFileInDirectory;
  auto depth = [](uint32_t folder) { return folder == AppEntry::kInBundle ? -1 : static_cast<int64_t>(folder); };
  for (size_t i = 0; i < std::max(was.size(), is.size()); ++i) {
    if (i < was.size() && i < is.size() && was[i].parent == is[i].parent && was[i].name == is[i].name) {
      if (was[i].identity.type != is[i].identity.type) return bundle.relativePath(i) + ": another item is in its place";
      continue;
    }
    bool gone;
    if (i >= is.size() || i >= was.size())
      gone = i >= is.size();
    else if (was[i].parent != is[i].parent)
      gone = depth(was[i].parent) > depth(is[i].parent);  // the lower folder holds one more entry
    else
      gone = was[i].name < is[i].name;  // names in sorted order: the lesser one is missing on the other side
    return gone ? bundle.relativePath(i) + " is gone" : "files were added to it: " + now.relativePath(i);
  }
  // Each entry still the one seen, unchanged?
  for (size_t i = 0; i < was.size(); ++i) {
    if (const char* d = was[i].identity.differenceTo(is[i].identity)) return bundle.relativePath(i) + ": " + d;
    if (was[i].linkText != is[i].linkText) return bundle.relativePath(i) + ": the link leads elsewhere now";
  }
  if (const char* d = bundle.identity.differenceTo(folderNow)) return std::string("the bundle folder: ") + d;
  return {};
}

}  // namespace twinsift::dup
