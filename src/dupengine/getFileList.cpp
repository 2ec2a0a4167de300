// SPDX-License-Identifier: GPL-3.0-or-later
#include "dupengine/getFileList.h"

#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <cerrno>
#include <cinttypes>
#include <condition_variable>
#include <cstdlib>
#include <climits>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <thread>

#include "dupengine/ContentGrouper.h"
#include "dupengine/DupLog.h"
#include "dupengine/ParallelFor.h"
#include "dupengine/PathText.h"
#include "dupengine/ScratchBuffer.h"
#include "dupengine/duplicateFind.h"
#include "platform/FileSystems.h"
#include "removal/FolderStack.h"

namespace twinsift::dup {
namespace {

// A name ending in ".app", in any case (an extension of three letters).
bool isBundleName(std::string_view name) {
  if (name.size() < 4 || name[name.size() - 4] != '.') return false;
  auto is = [&](size_t back, char lower) { return (name[name.size() - back] | 0x20) == lower; };
  return is(3, 'a') && is(2, 'p') && is(1, 'p');
}

// The bundle an entry lies in: its folder's, or itself if it is one.
std::string bundleOf(const std::string& folderBundle, std::string_view name, const std::string& full) {
  return !folderBundle.empty() ? folderBundle : isBundleName(name) ? full : std::string();
}

// The outermost bundle among the components of `path`, or "".
std::string bundlePrefix(const std::string& path) {
  size_t pos = 0;
  while (pos < path.size()) {
    size_t slash = path.find('/', pos);
    size_t end = slash == std::string::npos ? path.size() : slash;
    if (end > pos && isBundleName(std::string_view(path).substr(pos, end - pos))) return path.substr(0, end);
    if (slash == std::string::npos) break;
    pos = slash + 1;
  }
  return {};
}

// Paths from this length on are not handed to the kernel whole.
constexpr size_t kLongPath = PATH_MAX - 256;

// A folder's entries are read in pieces of this many bytes.
constexpr size_t kListingBuffer = 64 * 1024;
// A folder's files are looked at in runs of this many on different threads.
constexpr size_t kStatRun = 1024;
// A task of the walk waited for the disk when it took longer than this many
// microseconds, and as many again for each of its entries (from the cache,
// a folder of a few entries takes some tens, an entry one or two).
constexpr int64_t kWaitedTask = 400;
constexpr int64_t kWaitedEntry = 20;
std::atomic<bool> g_everyTaskWaits{false};


bool isDotOrDotDot(const char* n) { return n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)); }


}  // namespace

// One folder as listed: its entries in the order the file system gave them.
// A folder met a second time (same device and inode) is not listed again;
// its node points at the node that listed it.
struct getFileList::Listing {
  struct Entry {
    uint32_t nameAt = 0;   // in `names`
    uint16_t nameLength = 0;
    bool isFolder = false;
    bool linked = false;       // a file of several names
    bool gone = false;         // vanished before it could be looked at: not listed
    removal::ItemIdentity id;  // not following a final link below the first level
    Listing* sub = nullptr;  // folders; owned by `subs`
  };
  std::string names;  // all entry names, one after another (a hundred thousand small strings cost more)
  std::vector<Entry> entries;
  std::vector<std::unique_ptr<Listing>> subs;
  removal::ItemIdentity id;  // the folder entry itself
  bool ok = false;          // opened and read
  Listing* same = nullptr;  // listed already under another path
  size_t weight = 0;        // entries in it and below (for sharing out the walk order)
  Listing* canonical() { return same ? same : this; }

  Entry& add(const char* name) {
    Entry& e = entries.emplace_back();
    e.nameAt = static_cast<uint32_t>(names.size());
    e.nameLength = static_cast<uint16_t>(std::strlen(name));
    names.append(name, e.nameLength);
    return e;
  }
  Listing* addFolder(Entry& e) {
    e.isFolder = true;
    e.sub = subs.emplace_back(std::make_unique<Listing>()).get();
    return e.sub;
  }
  std::string_view name(const Entry& e) const { return std::string_view(names).substr(e.nameAt, e.nameLength); }
};

// A folder to list. Its path is opened directly while it is short; deeper
// down, the folder is opened relative to its parent's descriptor, which the
// parent's tasks share, so that no depth is out of reach.
struct getFileList::Task {
  std::string path;
  Listing* node;
  bool firstLevel;
  std::shared_ptr<const removal::Fd> parent;  // the folder above, while it is open
  // A share of a large folder's files to look at (stat), in the folder
  // `parent`, instead of a folder to list: node's entries [statFrom, statTo).
  size_t statFrom = 0, statTo = 0;
};

// The listing threads: a queue of folders, and the (device, inode) of every
// folder listed so far.
struct getFileList::Pool {
  struct DevIno {
    dev_t dev;
    ino_t ino;
    bool operator==(const DevIno&) const = default;
  };
  struct DevInoHash {
    size_t operator()(const DevIno& d) const noexcept { return std::hash<uint64_t>()(d.ino * 1000003u ^ d.dev); }
  };
  std::mutex mutex;  // the queue's
  std::condition_variable wake;
  std::deque<Task> queue;
  size_t active = 0;
  std::mutex listedMutex;
  std::unordered_map<DevIno, Listing*, DevInoHash> listed;
  bool aliased = false;  // a folder was reached under a second path
  // Folders kept open for their sub-folders' opens, and how many may be.
  static constexpr size_t kOpenFolders = 1024;
  std::atomic<size_t> openFolders{0};

  // The node that already holds this folder, or nullptr (and `node` holds it now).
  Listing* claim(const struct stat& st, Listing* node) {
    std::lock_guard lock(listedMutex);
    auto [it, inserted] = listed.emplace(DevIno{st.st_dev, st.st_ino}, node);
    aliased = aliased || !inserted;
    return inserted ? nullptr : it->second;
  }
};

// One first-level folder's share of the walk order, made on a thread of its
// own: its candidates, whether each may have been met under another path
// already, and the bundles met (with the number of candidates before each).
struct getFileList::Found {
  std::vector<FileItemPtr> items;
  std::vector<char> maybeSeen;
  std::vector<std::pair<size_t, std::string>> bundles;
};

// A share of the walk order, put together on any thread: the entries
// [from, to) of a folder, each with all below it, or (`self`) only the folder
// entry `from` itself, whose contents are shares of their own.
struct getFileList::Piece {
  Listing* node;
  std::string folder, bundle;
  bool firstLevel;
  size_t from, to;
  bool self = false;
  Found found;
};

void getFileList::everyTaskWaitsForTesting(bool waits) { g_everyTaskWaits = waits; }

bool getFileList::IsHiddenFile(const std::string& path) {
  if (!path.empty() && path[0] == '.') return true;
  return path.find("/.") != std::string::npos;
}

bool getFileList::IsSystemDirectory(const std::string& path) {
  // The system's own folders (the FHS's), and where volumes are mounted.
  static const std::array<std::string_view, 12> kNames = {"usr", "etc", "var", "boot", "bin",   "sbin",
                                                          "run", "snap", "srv", "opt",  "media", "mnt"};
  std::string_view p(path);
  while (!p.empty() && p.front() == '/') p.remove_prefix(1);
  const std::string_view first = p.substr(0, p.find('/'));
  if (first.starts_with("lib")) return true;  // lib, lib32, lib64, libx32, libexec
  return std::find(kNames.begin(), kNames.end(), first) != kNames.end();
}

std::string getFileList::m_CurrentPath() const {
  std::lock_guard lock(m_pathMutex);
  return m_currentPath;
}

// For the progress line only: left as it is while another thread writes it.
void getFileList::setM_CurrentPath(const std::string& path) {
  if (std::unique_lock lock(m_pathMutex, std::try_to_lock); lock) m_currentPath = path;
}

void getFileList::schedule(std::vector<Task>& tasks) {
  if (tasks.empty()) return;
  {
    std::lock_guard lock(m_pool->mutex);
    for (Task& task : tasks) m_pool->queue.push_back(std::move(task));
  }
  if (tasks.size() == 1)
    m_pool->wake.notify_one();
  else
    m_pool->wake.notify_all();
  tasks.clear();
}

bool getFileList::getListAtPath(const std::string& path, std::vector<FileItemPtr>& files,
                                std::vector<std::string>& bundles, uint64_t limit) {
  m_bStopSearch = false;
  m_files = &files;
  m_bundles = &bundles;
  m_bundleSet.clear();
  m_bundleSet.insert(bundles.begin(), bundles.end());
  m_limit = limit;
  m_root = withoutTrailingSlash(path);
  // The chosen folder is resolved once, here: a removal later goes by this
  // real path and never resolves a link again.
  m_realRoot = platform::realPath(m_root);
  if (m_realRoot == m_root) m_realRoot.clear();
  m_realFirstLevel.clear();
  // A search of several folders walks them one after another into the same
  // `files`: a file met under an earlier folder stays one candidate. Files
  // known to be met once were not entered in m_seenFiles; enter them now.
  if (files.empty()) {
    m_seenFiles.clear();
  } else if (m_seenFiles.size() != files.size()) {
    m_seenFiles.clear();
    for (size_t i = 0; i < files.size(); ++i)
      m_seenFiles.emplace(std::make_pair(files[i]->identity.dev, files[i]->identity.ino), i);
  }
  m_mayMeetAgain = !files.empty();
  m_fileLinkFirstLevel = false;
  m_rootError = 0;

  int fd = ::open(m_root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* dir = fd >= 0 ? fdopendir(fd) : nullptr;
  if (!dir) {
    int e = errno;
    if (fd >= 0) ::close(fd);
    DUP_NOTE("get contents Of Directory At Path failed%s", std::strerror(e));
    m_rootError = e;
    return false;
  }
  m_pseudo = platform::PseudoFileSystems::mountedNow();
  struct stat self;
  if (::fstat(fd, &self) == 0 && m_pseudo.contains(self.st_dev, fd)) {
    // /proc, /sys and the like hold no files to compare.
    DUP_NOTE("not searched: a pseudo file system:%s", m_root.c_str());
    closedir(dir);
    m_files = nullptr;
    m_bundles = nullptr;
    return true;
  }
  Pool pool;
  m_pool = &pool;
  Listing root;
  if (::fstat(fd, &self) == 0) pool.claim(self, &root);
  listFirstLevel(dir, m_root, root);
  closedir(dir);

  // List the folders below on the pool until the queue runs dry: on one
  // thread per CPU while the folders and attributes come from the cache;
  // once they come from the disk (tasks taking far longer than their entries
  // take to look at in memory, as often as ContentGrouper::diskBound asks),
  // on as many threads as the grouping then uses, so that the disk has more
  // requests in flight.
  const unsigned n = ContentGrouper::defaultWorkers();
  const unsigned wideCount = std::max(n, ContentGrouper::ioDepth());
  std::atomic<size_t> tasksDone{0}, tasksWaited{0};
  std::atomic<bool> wide{false};
  std::mutex wideMutex;
  std::vector<std::jthread> wideThreads;  // joined after the first ones
  std::function<void()> worker = [&] {
    ScratchBuffer::reserveArena();
    std::unique_lock lock(pool.mutex);
    for (;;) {
      pool.wake.wait(lock, [&] { return !pool.queue.empty() || pool.active == 0; });
      if (pool.queue.empty()) break;
      // The newest first: the walk goes deep before it goes wide, which
      // keeps few folders open for their sub-folders.
      std::optional<Task> task(std::move(pool.queue.back()));
      pool.queue.pop_back();
      ++pool.active;
      lock.unlock();
      const auto began = std::chrono::steady_clock::now();
      size_t entries = task->statTo - task->statFrom;
      if (task->statTo > 0) {
        statEntries(*task->node, task->parent->get(), task->statFrom, task->statTo);
      } else {
        listFolder(*task);
        entries = task->node->entries.size();
      }
      task.reset();  // may close its parent folder: not under the lock
      if (!wide.load(std::memory_order_relaxed)) {
        const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - began);
        const size_t done = tasksDone.fetch_add(1, std::memory_order_relaxed) + 1;
        if (took.count() > static_cast<int64_t>(kWaitedTask + kWaitedEntry * entries) ||
            g_everyTaskWaits.load(std::memory_order_relaxed)) {
          const size_t waited = tasksWaited.fetch_add(1, std::memory_order_relaxed) + 1;
          if (ContentGrouper::diskBound(waited, done) && !wide.exchange(true)) {
            std::lock_guard spawn(wideMutex);  // while this task still counts as active
            for (unsigned t = n; t < wideCount; ++t) wideThreads.emplace_back(worker);
          }
        }
      }
      lock.lock();
      --pool.active;
      if (pool.queue.empty() && pool.active == 0) pool.wake.notify_all();
    }
    pool.wake.notify_all();
  };
  {
    std::vector<std::jthread> threads;
    for (unsigned t = 1; t < n; ++t) threads.emplace_back(worker);
    worker();
  }
  {
    std::lock_guard spawned(wideMutex);
    wideThreads.clear();
  }
  m_widened = wide;
  m_pool = nullptr;

  // Put the candidates together in walk order, on this thread. The chosen
  // folder counts as walked already (a link back to it is not followed).
  if (!m_bStopSearch) {
    if (pool.aliased)
      flatten(root, m_root, bundlePrefix(m_root), true);
    else
      flattenInPieces(root, bundlePrefix(m_root));
  }
  root = Listing();
  // The listings were made on the pool's threads; hand their pages back.
  if (!searchEndsProcess()) malloc_trim(0);
  m_files = nullptr;
  m_bundles = nullptr;
  return true;
}

// The chosen folder's own entries: links are followed here, so that a link
// to a folder is walked; the rest keeps its own (link) attributes.
void getFileList::listFirstLevel(DIR* dir, const std::string& folder, Listing& root) {
  const int fd = dirfd(dir);
  const bool allHidden = !m_bSearchHiddenFile && IsHiddenFile(folder);
  const bool isRoot = folder == m_systemRoot;
  std::vector<Task> folders;  // queued at the end: the pool starts after this listing
  while (dirent* e = readdir(dir)) {
    if (isDotOrDotDot(e->d_name)) continue;
    if (m_bStopSearch) break;
    std::string full = appendPathComponent(folder, e->d_name);
    struct stat st;
    if (::fstatat(fd, e->d_name, &st, 0) != 0) {
      DUP_NOTE("directory not exsts:%s", full.c_str());
      continue;
    }
    if (allHidden || (!m_bSearchHiddenFile && e->d_name[0] == '.')) continue;
    if (m_exclusions && m_exclusions->excludes(e->d_name, full)) continue;
    if (S_ISDIR(st.st_mode) && !m_bSearchSystemDirectory && isRoot && IsSystemDirectory(std::string("/") + e->d_name))
      continue;
    if (m_pseudo.contains(st.st_dev)) continue;  // never entered nor read
    struct stat lst;
    if (::fstatat(fd, e->d_name, &lst, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISLNK(lst.st_mode)) {
      // Followed: what is found through it is removed along its target, as
      // resolved now.
      std::string real = platform::realPath(full);
      if (real.empty()) continue;
      m_realFirstLevel.emplace(e->d_name, std::move(real));
      if (!S_ISDIR(st.st_mode)) m_fileLinkFirstLevel = true;
    }
    Listing::Entry& entry = root.add(e->d_name);
    if (S_ISDIR(st.st_mode)) {
      folders.push_back({full, root.addFolder(entry), true, nullptr});
    } else {
      entry.id = removal::ItemIdentity::of(st);
    }
  }
  schedule(folders);
}

// Lists one folder below the first level (or a first-level folder, reached
// through a link or not). Runs on any thread of the pool.
void getFileList::listFolder(const Task& task) {
  Listing& node = *task.node;
  if (m_bStopSearch) return;
  setM_CurrentPath(task.path);
  const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (task.firstLevel ? 0 : O_NOFOLLOW);
  auto fd = std::make_shared<removal::Fd>(
      task.parent ? ::openat(task.parent->get(), lastPathComponent(task.path).c_str(), flags)
                  : ::open(task.path.c_str(), flags));
  if (!fd->ok()) {
    DUP_NOTE("get contents Of Directory At Path failed%s", std::strerror(errno));
    return;
  }
  struct stat self;
  if (::fstat(fd->get(), &self) != 0) return;
  node.id = removal::ItemIdentity::of(self);
  if (m_pseudo.contains(self.st_dev, fd->get())) return;  // a pseudo file system mounted below
  // The same folder reached again (a link beside its target, a second
  // mount): list it once; the walk order decides which path it shows under.
  if (Listing* first = m_pool->claim(self, &node)) {
    node.same = first;
    return;
  }
  // Sub-folders are opened relative to this one while it stays open: the
  // kernel then looks up one name instead of the whole path. Past a bound on
  // open folders, or from a path too long for the kernel, they are opened as
  // before (by path, or relative to a copy of this folder's descriptor).
  std::shared_ptr<const removal::Fd> shared;
  bool sharing = false;
  auto parentFor = [&](const std::string& sub) -> std::shared_ptr<const removal::Fd> {
    if (!sharing) {
      sharing = true;
      if (m_pool->openFolders.fetch_add(1, std::memory_order_relaxed) < Pool::kOpenFolders) {
        shared = std::shared_ptr<const removal::Fd>(fd.get(), [fd, pool = m_pool](const removal::Fd*) mutable {
          pool->openFolders.fetch_sub(1, std::memory_order_relaxed);
          fd.reset();
        });
      } else {
        m_pool->openFolders.fetch_sub(1, std::memory_order_relaxed);
      }
    }
    if (shared || sub.size() < kLongPath) return shared;
    return std::make_shared<const removal::Fd>(::fcntl(fd->get(), F_DUPFD_CLOEXEC, 0));
  };
  const int dfd = fd->get();
  thread_local std::unique_ptr<char[]> buffer(new char[kListingBuffer]);
  bool stopped = false;
  std::vector<std::pair<size_t, size_t>> unseen;  // runs of files listed, still to look at
  std::vector<Task> folders;                       // sub-folders found, queued a buffer at a time
  for (;;) {
    const ssize_t n = ::getdents64(dfd, buffer.get(), kListingBuffer);
    if (n <= 0) break;  // the end, or the folder vanished while being read
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const struct dirent64*>(buffer.get() + at);
      at += e->d_reclen;
      if (isDotOrDotDot(e->d_name)) continue;
      if (m_bStopSearch) {
        stopped = true;
        break;
      }
      unsigned char type = e->d_type;
      struct stat st;
      bool haveStat = false;
      if (type == DT_UNKNOWN) {
        if (::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // vanished
        haveStat = true;
        type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_REG;
      }
      if (type == DT_LNK) continue;                                  // links below the first level: never
      if (!m_bSearchHiddenFile && e->d_name[0] == '.') continue;     // nothing at or below it would count
      if (m_exclusions && !m_exclusions->empty() &&
          m_exclusions->excludes(e->d_name, appendPathComponent(task.path, e->d_name)))
        continue;
      if (type == DT_DIR) {
        Listing::Entry& entry = node.add(e->d_name);
        std::string sub = appendPathComponent(task.path, e->d_name);
        std::shared_ptr<const removal::Fd> parent = parentFor(sub);
        folders.push_back({std::move(sub), node.addFolder(entry), false, std::move(parent)});
      } else if (haveStat) {
        Listing::Entry& entry = node.add(e->d_name);
        entry.id = removal::ItemIdentity::of(st);
        entry.linked = st.st_nlink > 1;
      } else {
        if (unseen.empty() || unseen.back().second != node.entries.size()) unseen.emplace_back(node.entries.size(), 0);
        node.add(e->d_name);
        unseen.back().second = node.entries.size();
      }
    }
    schedule(folders);
    if (stopped) break;
  }
  // The files still to look at. A large folder's are shared out to the
  // pool, a run each, so that one folder of many thousand files is not left
  // to one thread; this thread takes the last run.
  size_t count = 0;
  for (auto [from, to] : unseen) count += to - from;
  std::vector<std::pair<size_t, size_t>> runs;
  if (count >= 2 * kStatRun && !stopped) {
    for (auto [from, to] : unseen)
      for (size_t at = from; at < to; at += kStatRun) runs.emplace_back(at, std::min(to, at + kStatRun));
    std::shared_ptr<const removal::Fd> folder = fd;
    std::vector<Task> parts;
    for (size_t r = 0; r + 1 < runs.size(); ++r) {
      Task& part = parts.emplace_back(Task{task.path, &node, false, folder});
      part.statFrom = runs[r].first;
      part.statTo = runs[r].second;
    }
    schedule(parts);
    runs.erase(runs.begin(), runs.end() - 1);
  } else if (!stopped) {
    runs = std::move(unseen);
  }
  for (auto [from, to] : runs) statEntries(node, dfd, from, to);
  node.ok = true;
}

// Looks at the files [from, to) of a folder's listing, open at `dfd`; an
// entry that vanished since the listing is left out.
void getFileList::statEntries(Listing& node, int dfd, size_t from, size_t to) {
  std::string name;
  for (size_t i = from; i < to; ++i) {
    if (m_bStopSearch) return;
    Listing::Entry& entry = node.entries[i];
    name.assign(node.name(entry));
    struct stat st;
    if (::fstatat(dfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      entry.gone = true;  // vanished
      continue;
    }
    entry.id = removal::ItemIdentity::of(st);
    entry.linked = st.st_nlink > 1;
  }
}

// Walk order: each folder's entries in listing order, a sub-folder's files in
// place, the sub-folder itself (below the first level) after them. A folder
// already walked under an earlier path is left out, with everything in it.
void getFileList::flatten(Listing& node, const std::string& folder, const std::string& bundle, bool firstLevel,
                          Found* into) {
  for (size_t i = 0; i < node.entries.size(); ++i) {
    if (m_bStopSearch) return;
    flattenEntry(node, i, folder, bundle, firstLevel, into);
  }
  // Done with this folder: give its memory back (aliases keep their node).
  node.entries = {};
  node.names = {};
}

void getFileList::flattenEntry(Listing& node, size_t entry, const std::string& folder, const std::string& bundle,
                               bool firstLevel, Found* into) {
  Listing::Entry& e = node.entries[entry];
  if (e.gone) return;
  std::string_view name = node.name(e);
  std::string full = appendPathComponent(folder, name);
  std::string entryBundle = bundleOf(bundle, name, full);
  if (!e.isFolder) {
    filter(full, e.id, false, entryBundle, !firstLevel && !e.linked && !m_fileLinkFirstLevel && !m_mayMeetAgain,
           into);
    return;
  }
  Listing* sub = e.sub;
  Listing* target = sub->canonical();
  if (!target->ok) return;  // could not be listed (or is being walked already)
  target->ok = false;       // walked from here on: a second path finds it taken
  flatten(*target, full, entryBundle, false, into);
  if (!firstLevel) filter(full, sub->id, true, entryBundle, true, into);
}

bool getFileList::getAppDirectory(const std::string& bundle, uint64_t size) {
  if (bundle.empty()) return false;
  if (m_bundleSet.count(bundle)) return true;
  if (size > m_limit) {
    m_bundleSet.insert(bundle);
    m_bundles->push_back(bundle);
  }
  return true;
}

void getFileList::logCandidates(const std::vector<FileItemPtr>& files, const std::atomic<bool>& stop) {
  if (!platform::SystemLog::heard()) return;
  size_t since = 0;
  for (const auto& item : files) {
    if (stop.load(std::memory_order_relaxed)) break;
    DUP_DEBUG("file:%s filesize:%" PRIu64, item->filePathName.c_str(), item->fileSize);
    // Let the log's thread keep up, so that its queue stays short.
    if (++since == 4096) {
      platform::SystemLog::flush();
      since = 0;
    }
  }
}

std::string getFileList::removalPathOf(const std::string& shown) const {
  if (m_realRoot.empty() && m_realFirstLevel.empty()) return {};
  const std::string& root = m_root;
  const bool below = shown.size() > root.size() && shown.compare(0, root.size(), root) == 0 &&
                     (root == "/" || shown[root.size()] == '/');
  if (!below) return shown == root ? m_realRoot : std::string();
  const size_t nameAt = root == "/" ? 1 : root.size() + 1;
  const size_t nameEnd = std::min(shown.find('/', nameAt), shown.size());
  auto link = m_realFirstLevel.find(shown.substr(nameAt, nameEnd - nameAt));
  if (link != m_realFirstLevel.end()) return link->second + shown.substr(nameEnd);
  if (m_realRoot.empty()) return {};
  return (m_realRoot == "/" ? std::string() : m_realRoot) + shown.substr(nameAt - 1);
}

// When no folder was reached twice, the folders do not depend on each other:
// the walk order is cut into pieces of about the same number of entries (a
// folder too large for one piece is cut along its entries, and its
// sub-folders likewise), each piece is put in order on any thread, and the
// pieces are joined in order here.
void getFileList::flattenInPieces(Listing& root, const std::string& bundle) {
  const unsigned workers = ContentGrouper::defaultWorkers();
  const size_t total = weigh(root);
  std::vector<Piece> pieces;
  cut(root, m_root, bundle, true, std::max<size_t>(256, total / (8 * size_t{workers})), pieces);
  parallelFor(pieces.size(), workers, [&](size_t k) {
    ScratchBuffer::reserveArena();
    Piece& piece = pieces[k];
    Listing& node = *piece.node;
    if (piece.self) {
      Listing::Entry& e = node.entries[piece.from];
      if (!piece.firstLevel) {
        std::string full = appendPathComponent(piece.folder, node.name(e));
        filter(full, e.sub->id, true, bundleOf(piece.bundle, node.name(e), full), true, &piece.found);
      }
      return;
    }
    for (size_t i = piece.from; i < piece.to && !m_bStopSearch; ++i) {
      flattenEntry(node, i, piece.folder, piece.bundle, piece.firstLevel, &piece.found);
      Listing::Entry& e = node.entries[i];
      // Its listing is done with: freed here, beside the other pieces'.
      if (e.isFolder && e.sub) e.sub->subs.clear();
    }
  });
  if (m_bStopSearch) return;
  for (Piece& piece : pieces) join(piece.found);
}

size_t getFileList::weigh(Listing& node) {
  node.weight = node.entries.size();
  for (auto& e : node.entries)
    if (e.isFolder && e.sub && e.sub->ok) node.weight += weigh(*e.sub);
  return node.weight;
}

void getFileList::cut(Listing& node, const std::string& folder, const std::string& bundle, bool firstLevel,
                      size_t limit, std::vector<Piece>& pieces) {
  size_t start = 0, weight = 0;
  auto close = [&](size_t end) {
    if (end > start) pieces.push_back({&node, folder, bundle, firstLevel, start, end, false, {}});
    start = end;
    weight = 0;
  };
  for (size_t i = 0; i < node.entries.size(); ++i) {
    Listing::Entry& e = node.entries[i];
    const bool folderOk = e.isFolder && !e.gone && e.sub && e.sub->ok;
    if (folderOk && e.sub->weight > limit) {
      close(i);
      const std::string_view name = node.name(e);
      std::string full = appendPathComponent(folder, name);
      e.sub->ok = false;  // walked from here on
      cut(*e.sub, full, bundleOf(bundle, name, full), false, limit, pieces);
      pieces.push_back({&node, folder, bundle, firstLevel, i, i + 1, true, {}});
      start = i + 1;
      continue;
    }
    weight += folderOk ? 1 + e.sub->weight : 1;
    if (weight >= limit) close(i + 1);
  }
  close(node.entries.size());
}

void getFileList::filter(const std::string& path, const removal::ItemIdentity& id, bool isFolder,
                         const std::string& bundle, bool once, Found* into) {
  if (into) {
    if (!bundle.empty()) {  // as getAppDirectory() would, once the part is joined
      if (id.size > m_limit && (into->bundles.empty() || into->bundles.back().second != bundle))
        into->bundles.emplace_back(into->items.size(), bundle);
      return;
    }
    if (isFolder || id.size <= m_limit) return;
    into->items.push_back(makeItem(path, id));
    into->maybeSeen.push_back(!once);
    return;
  }
  if (getAppDirectory(bundle, id.size)) return;
  if (isFolder || id.size <= m_limit) return;
  take(makeItem(path, id), once);
}

// One file met under several paths (hard links, a first-level link beside
// its target) is one candidate, under the path met first; the others are its
// other names.
void getFileList::take(FileItemPtr item, bool once) {
  if (!once) {
    auto [seen, first] = m_seenFiles.emplace(std::make_pair(item->identity.dev, item->identity.ino), m_files->size());
    if (!first) {
      fileAttrbItem& known = *(*m_files)[seen->second];
      if (known.filePathName != item->filePathName) known.otherNames.push_back(item->filePathName);
      return;
    }
  }
  m_files->push_back(std::move(item));
}

void getFileList::join(Found& part) {
  size_t b = 0;
  for (size_t i = 0; i <= part.items.size(); ++i) {
    for (; b < part.bundles.size() && part.bundles[b].first == i; ++b)
      getAppDirectory(part.bundles[b].second, m_limit + 1);
    if (i < part.items.size()) take(std::move(part.items[i]), !part.maybeSeen[i]);
  }
  part = Found();
}

FileItemPtr getFileList::makeItem(const std::string& path, const removal::ItemIdentity& id) const {
  auto item = std::make_shared<fileAttrbItem>();
  item->fileSize = id.size;
  item->filePathName = path;
  item->fileName = lastPathComponent(path);
  item->ModificationDate =
      FileTime(std::chrono::duration_cast<FileTime::duration>(std::chrono::nanoseconds(id.mtimeNs)));
  item->identity = id;
  item->removalPath = removalPathOf(path);
  return item;
}

}  // namespace twinsift::dup
