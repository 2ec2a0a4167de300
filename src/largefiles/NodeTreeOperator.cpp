// SPDX-License-Identifier: GPL-3.0-or-later
#include "largefiles/NodeTreeOperator.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <list>
#include <unordered_map>

namespace twinsift::large {
namespace {
constexpr size_t kBatch = 4096;


std::string_view lastComponent(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos || path.size() == 1 ? path : path.substr(slash + 1);
}

bool isDots(const char* n) { return n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)); }

constexpr size_t kListing = 32 * 1024;
// Entries a worker reads of a large folder at a time; a folder of at least
// two parts is read by every idle worker.
constexpr size_t kPart = 128;
// A worker keeps the memory of listings up to this many entries for the next folder.
constexpr size_t kKeptListing = 512;

// Calls f(name, d_type) for the entries of the folder open at fd, "." and ".."
// left out, until f answers false. Answers the errno of a failed read, else 0.
template <typename F>
int forEachName(int fd, char* buffer, F&& f) {
  for (;;) {
    const ssize_t n = ::getdents64(fd, buffer, kListing);
    if (n < 0) return errno;
    if (n == 0) return 0;
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const struct dirent64*>(buffer + at);
      at += e->d_reclen;
      if (!isDots(e->d_name) && !f(e->d_name, e->d_type)) return 0;
    }
  }
}

// The walk's locks are held for a few hundred nanoseconds at a time: a waiter
// spins a little before it sleeps in the kernel, and a holder's unlock rarely
// has anyone to wake.
void lockSpinning(std::mutex& mutex) {
  for (int i = 0; i < 400; ++i) {
    if (mutex.try_lock()) return;
    __builtin_ia32_pause();
  }
  mutex.lock();
}

class Locked {
 public:
  explicit Locked(std::mutex& mutex) : m_mutex(mutex) { lockSpinning(mutex); }
  ~Locked() { m_mutex.unlock(); }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

 private:
  std::mutex& m_mutex;
};

uint8_t errorCode(int error) { return static_cast<uint8_t>(error > 0 && error < 256 ? error : EIO); }

// How many folder descriptors one walk keeps open.
size_t descriptorLimit() {
  rlimit limit;
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 256;
  return std::clamp<size_t>(static_cast<size_t>(limit.rlim_cur / 4), 16, 256);
}
}  // namespace

// The open descriptors of one walk's folders, the most recently used ones. A
// folder's descriptor is pinned while a worker reads the folder or opens an
// entry of it; beyond the limit the least recently used unpinned ones close.
// A closed folder is opened again when a subfolder of it is still to be read:
// up through ".." from an open folder a few levels below it (the walk comes
// back up to the pending subfolders of a deep folder's ancestors), else down
// from its nearest open ancestor (the chosen folder stays open). Every step
// must reach the folder the walk saw there.
class NodeTreeOperator::Descriptors {
 public:
  explicit Descriptors(size_t limit) : m_limit(limit) {}
  ~Descriptors() {
    for (auto& [folder, slot] : m_open) ::close(slot.fd);
  }

  // The chosen folder: open until the end.
  void setRoot(const FileNode* anchor, int fd) {
    Locked lock(m_mutex);
    Slot& slot = m_open[anchor];
    slot.fd = fd;
    slot.pins = 1;
  }

  // A father's descriptor one worker keeps pinned from one folder's walk to
  // the next: siblings one after the other open without the lock.
  using Pin = DescriptorPin;

  // Opens a folder for its walk. The descriptor is the caller's until it
  // hands it over with share(). -1 with errno set when it cannot be opened or
  // is not the folder listed.
  int open(const FileNode* folder, Pin& pin) {
    const FileNode* father = folder->m_father;
    if (pin.folder != father) {
      const FileNode* previous = pin.folder;
      pin = {};
      const int parent = acquire(father, previous);
      if (parent < 0) return -1;
      pin = {father, parent};
    }
    return openEntry(pin.fd, folder);
  }

  // The worker has no folder to walk now.
  void release(Pin& pin) {
    if (!pin.folder) return;
    Evicted evicted;
    Locked lock(m_mutex);
    unpin(pin.folder);
    trim(evicted);
    pin = {};
  }

  // Subfolders of `folder` are queued: its descriptor from open() is kept
  // here from now on, pinned by the worker that walks it (the worker's pin
  // moves to it: the next folder it walks is most likely a subfolder of it).
  // A folder without subfolders never needs it again, and its walk simply
  // closes it.
  void share(const FileNode* folder, int fd, Pin& pin) {
    Evicted evicted;
    Locked lock(m_mutex);
    if (pin.folder) unpin(pin.folder);
    pin = {folder, keep(folder, fd).fd};
    trim(evicted);
  }

 private:
  struct Slot {
    int fd = -1;
    uint32_t pins = 0;
    std::list<const FileNode*>::iterator idle;  // while pins == 0
  };
  static constexpr size_t kUpward = 16;  // levels looked at below a closed folder

  // Descriptors taken out under the mutex, closed after it (declared before
  // the lock, so destroyed after it).
  struct Evicted {
    int fds[4];
    size_t count = 0;
    ~Evicted() { close(); }
    bool full() const { return count == std::size(fds); }
    void close() {
      for (size_t i = 0; i < count; ++i) ::close(fds[i]);
      count = 0;
    }
  };

  static bool isSeen(int fd, const FileNode* folder) {
    const removal::ItemIdentity seen = folder->identity();
    struct stat st;
    return seen.known && ::fstat(fd, &st) == 0 && static_cast<uint64_t>(st.st_dev) == seen.dev &&
           static_cast<uint64_t>(st.st_ino) == seen.ino;
  }

  // Opens `entry` in the folder open at `parent`: a folder, not through a
  // link, and the one the listing saw (when the listing could see it).
  static int openEntry(int parent, const FileNode* entry) {
    const int fd = ::openat(parent, std::string(entry->name()).c_str(),
                            O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 || !entry->identity().known || isSeen(fd, entry)) return fd;
    ::close(fd);
    errno = ESTALE;
    return -1;
  }

  // Opens `folder` as ".." of the folder open at `child`, a subfolder of it.
  static int openFather(int child, const FileNode* folder) {
    const int fd = ::openat(child, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || isSeen(fd, folder)) return fd;
    ::close(fd);
    errno = ESTALE;
    return -1;
  }

  // The pinned descriptor of `folder`, opened again if it was closed: up from
  // below if an open folder is close below it, else down from above; -1 with
  // errno set.
  // `previous`: a pin to let go of first (or nullptr).
  int acquire(const FileNode* folder, const FileNode* previous) {
    Evicted evicted;
    lockSpinning(m_mutex);
    std::unique_lock lock(m_mutex, std::adopt_lock);
    if (previous) {
      unpin(previous);
      trim(evicted);
    }
    if (auto it = m_open.find(folder); it != m_open.end()) {
      pin(it->second);
      return it->second.fd;
    }
    const FileNode* below = nullptr;
    size_t up = kUpward + 1;
    for (const auto& [open, slot] : m_open) {
      size_t steps = 0;
      for (const FileNode* n = open; n && steps < up; n = n->m_father, ++steps) {
        if (n == folder) {
          below = open;
          up = steps;
          break;
        }
      }
    }
    if (below) {
      std::vector<const FileNode*> route;
      for (const FileNode* n = below->m_father; n != folder->m_father; n = n->m_father) route.push_back(n);
      const int fd = follow(lock, evicted, below, route);
      if (fd >= 0) return fd;
    }
    std::vector<const FileNode*> down{folder};  // deepest first
    const FileNode* above = folder->m_father;
    while (!m_open.contains(above)) {
      down.push_back(above);
      above = above->m_father;
    }
    return follow(lock, evicted, above, std::vector<const FileNode*>(down.rbegin(), down.rend()));
  }

  // Opens the folders of `route` one after the other from the open `from`,
  // each the father or a subfolder of the one before, and keeps them; the
  // last one stays pinned.
  int follow(std::unique_lock<std::mutex>& lock, Evicted& evicted, const FileNode* from,
             const std::vector<const FileNode*>& route) {
    const FileNode* held = from;
    Slot* slot = &m_open.at(held);
    pin(*slot);
    for (const FileNode* next : route) {
      const int at = slot->fd;
      lock.unlock();
      evicted.close();
      const int fd = next->m_father == held ? openEntry(at, next) : openFather(at, next);
      const int error = errno;
      lock.lock();
      unpin(held);
      if (fd < 0) {
        trim(evicted);
        errno = error;
        return -1;
      }
      slot = &keep(next, fd);
      held = next;
      trim(evicted);
    }
    return slot->fd;
  }

  // Under the mutex: `fd` as the pinned descriptor of `folder`, or the one
  // another worker opened meanwhile.
  Slot& keep(const FileNode* folder, int fd) {
    auto [it, made] = m_open.try_emplace(folder);
    if (made) {
      it->second.fd = fd;
      it->second.pins = 1;
    } else {
      ::close(fd);
      pin(it->second);
    }
    return it->second;
  }

  void pin(Slot& slot) {
    if (slot.pins++ == 0) m_idle.erase(slot.idle);
  }

  void unpin(const FileNode* folder) {
    Slot& slot = m_open.at(folder);
    if (--slot.pins == 0) slot.idle = m_idle.insert(m_idle.end(), folder);
  }

  // The least recently used unpinned descriptors beyond the limit, a few at a time.
  void trim(Evicted& evicted) {
    while (m_open.size() > m_limit && !m_idle.empty() && !evicted.full()) {
      auto it = m_open.find(m_idle.front());
      m_idle.pop_front();
      evicted.fds[evicted.count++] = it->second.fd;
      m_open.erase(it);
    }
  }

  const size_t m_limit;
  std::mutex m_mutex;
  std::unordered_map<const FileNode*, Slot> m_open;
  std::list<const FileNode*> m_idle;  // unpinned, least recently used first
};

NodeTreeOperator::NodeTreeOperator(std::shared_ptr<FileTree> tree)
    : m_tree(std::move(tree)), m_descriptors(std::make_unique<Descriptors>(descriptorLimit())) {}

NodeTreeOperator::~NodeTreeOperator() {
  stopScan();
  if (!m_workers.empty()) waitUntilFinished();
  m_workers.clear();  // joins
}

void NodeTreeOperator::start(unsigned threads) {
  if (!m_workers.empty()) return;
  if (threads == 0) {
    // The CPUs this process may run on (taskset, a container's share), not
    // the machine's: more threads than that only wait for each other.
    cpu_set_t set;
    const unsigned cpus = sched_getaffinity(0, sizeof set, &set) == 0 ? static_cast<unsigned>(CPU_COUNT(&set))
                                                                      : std::thread::hardware_concurrency();
    threads = std::clamp(cpus, 1u, 16u);
  }
  // Grows the descriptor table to what the walk may hold now: grown while
  // several threads share it, every opener waits for an RCU grace period.
  if (const int high = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, static_cast<int>(descriptorLimit() + 2 * threads + 16));
      high >= 0)
    ::close(high);
  m_tree->anchor()->m_pending = 1;  // the chosen folder's own listing
  m_queue.push_back({m_tree->anchor(), Task::Root});
  m_local.reserve(threads);
  for (unsigned i = 0; i < threads; ++i) m_local.push_back(std::make_unique<Local>());
  m_workers.reserve(threads);
  for (unsigned i = 0; i < threads; ++i) m_workers.emplace_back([this, i] { work(i); });
}

void NodeTreeOperator::waitUntilFinished() {
  std::unique_lock lock(m_queueMutex);
  m_finishedChanged.wait(lock, [&] { return m_done; });
}

uint64_t NodeTreeOperator::getOneFileSizeWithPath(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return 0;
  return static_cast<uint64_t>(st.st_size);
}

void NodeTreeOperator::sortFatherSizeWithRootFileNode(FileNode* node, uint64_t totalSize) {
  const uint64_t old = node->m_size;
  if (totalSize == old) return;
  if (node->father() || !m_opDelegate) {
    m_tree->setSize(node, totalSize);
  } else {
    node->m_size = totalSize;
    m_tree->touch();
    m_opDelegate->doRootArrSort(node, old);
  }
}

bool NodeTreeOperator::take(unsigned self, Task& task) {
  const auto from = [&](Local& local, bool deepest) {
    Locked lock(local.mutex);
    if (local.folders.empty()) return false;
    task = {deepest ? local.folders.back() : local.folders.front(), Task::Sub};
    if (deepest)
      local.folders.pop_back();
    else
      local.folders.pop_front();
    m_available.fetch_sub(1);
    return true;
  };
  // Its own subfolders first, the deepest (the last pushed) ...
  if (from(*m_local[self], true)) return true;
  // ... then help with a large folder's entries, or take another worker's
  // subfolders, the shallowest (the most left to walk).
  while (helpRead()) {
  }
  if (m_available.load() == 0) return false;
  const auto count = static_cast<unsigned>(m_local.size());
  for (unsigned i = 1; i < count; ++i)
    if (from(*m_local[(self + i) % count], false)) return true;
  return false;
}

void NodeTreeOperator::work(unsigned self) {
  Batch batch;
  batch.worker = self;
  FileTree::Maker maker(*m_tree);
  batch.maker = &maker;
  batch.listing = std::make_unique_for_overwrite<char[]>(kListing);
  for (;;) {
    Task task;
    if (!take(self, task)) {
      m_descriptors->release(batch.pin);
      lockSpinning(m_queueMutex);
      std::unique_lock lock(m_queueMutex, std::adopt_lock);
      const auto ready = [&] {
        return m_done || !m_queue.empty() || m_available.load() > 0 ||
               std::any_of(m_splits.begin(), m_splits.end(),
                           [](const Split* s) { return s->next.load() < s->listing->entries.size(); });
      };
      if (!ready()) {
        m_sleeping.fetch_add(1);
        m_queueChanged.wait(lock, ready);
        m_sleeping.fetch_sub(1);
      }
      if (m_queue.empty()) {
        if (m_done) return;
        continue;  // a subfolder to take
      }
      task = m_queue.front();
      m_queue.pop_front();
    }
    switch (task.kind) {
      case Task::Root:
        enumerateRoot(batch);
        break;
      case Task::TopLevel: {
        {
          Locked lock(m_tree->mutex());
          if (isStopScan()) {
            release(task.folder);  // never listed
            break;
          }
          m_tree->append(task.folder);
        }
        walkFolder(task.folder, batch);
        break;
      }
      case Task::Sub:
        walkFolder(task.folder, batch);
        break;
    }
  }
}

bool NodeTreeOperator::statEntry(int fd, const char* name, bool evenIfGone, Entry& e) {
  struct stat st;
  if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
    e.isDirectory = S_ISDIR(st.st_mode);
    e.hardLinked = !e.isDirectory && st.st_nlink > 1;
    e.seen = removal::ItemIdentity::of(st);
  } else if (errno == ENOENT && !evenIfGone) {
    e.state = Entry::kGone;
    return false;
  }
  e.state = Entry::kRead;
  return true;
}

// Adds the entry to what the listing holds (not read yet).
void NodeTreeOperator::listEntry(std::string& names, std::vector<Entry>& entries, const char* name,
                                 unsigned char type) {
  const size_t length = std::strlen(name);
  entries.push_back({static_cast<uint32_t>(names.size()), static_cast<uint16_t>(std::min<size_t>(length, UINT16_MAX)),
                     type == DT_DIR, false, false, Entry::kUnread, {}});
  names.append(name, length + 1);
}

bool NodeTreeOperator::addEntry(Batch& batch, int fd, const char* name, unsigned char type, bool evenIfGone) {
  listEntry(batch.names, batch.entries, name, type);
  if (statEntry(fd, name, evenIfGone, batch.entries.back())) return true;
  batch.names.resize(batch.entries.back().nameOffset);
  batch.entries.pop_back();
  return false;
}

void NodeTreeOperator::readPart(Split& split) {
  Listing& l = *split.listing;
  const size_t count = l.entries.size();
  for (;;) {
    const size_t first = split.next.fetch_add(kPart);
    if (first >= count) return;
    const size_t end = std::min(first + kPart, count);
    for (size_t i = first; i < end && !isStopScan(); ++i)
      statEntry(split.fd, l.names.c_str() + l.entries[i].nameOffset, false, l.entries[i]);
  }
}

bool NodeTreeOperator::helpRead() {
  if (m_splitsOpen.load() == 0) return false;
  Split* split = nullptr;
  {
    Locked lock(m_queueMutex);
    for (Split* s : m_splits)
      if (s->next.load() < s->listing->entries.size()) {
        split = s;
        split->users.fetch_add(1);
        break;
      }
  }
  if (!split) return false;
  readPart(*split);
  split->users.fetch_sub(1, std::memory_order_release);  // the last look at it
  return true;
}

void NodeTreeOperator::readListing(int fd, Listing& l) {
  const size_t count = l.entries.size();
  Split split;
  split.fd = fd;
  split.listing = &l;
  if (count < 2 * kPart || m_local.size() < 2) {
    readPart(split);
    return;
  }
  // A large folder: idle workers read parts of it too.
  size_t sleeping;
  {
    Locked lock(m_queueMutex);
    m_splits.push_back(&split);
    m_splitsOpen.fetch_add(1);
    sleeping = m_sleeping.load();
  }
  if (sleeping) m_queueChanged.notify_all();
  readPart(split);
  {
    Locked lock(m_queueMutex);
    m_splits.erase(std::find(m_splits.begin(), m_splits.end(), &split));
    m_splitsOpen.fetch_sub(1);
  }
  // The helpers end with the parts they took.
  for (int spins = 0; split.users.load(std::memory_order_acquire) > 0; ++spins) {
    if (spins < 1000)
      __builtin_ia32_pause();
    else
      std::this_thread::yield();
  }
}

bool NodeTreeOperator::putListed(FileNode* folder, Batch& batch, bool last, bool mayRelease) {
  Listing& l = batch.listed;
  readListing(batch.fd, l);
  // Into the tree in the order listed, without the entries gone since the
  // listing (a stop leaves the rest unread).
  size_t kept = 0;
  for (Entry& e : l.entries) {
    if (e.state == Entry::kUnread) break;
    if (e.state == Entry::kRead) l.entries[kept++] = e;
  }
  const bool release = kept > 0 && last && mayRelease;  // with the last batch, under the same lock
  if (kept > 0) flush(folder, batch, std::span<Entry>(l.entries.data(), kept), l.names, false, last, release);
  l.names.clear();
  l.entries.clear();
  return release;
}

void NodeTreeOperator::walkFolder(FileNode* folder, Batch& batch) {
  if (m_folderHook && !isStopScan()) m_folderHook(folder);
  const int fd = isStopScan() ? -1 : m_descriptors->open(folder, batch.pin);
  int error = fd < 0 && !isStopScan() ? errno : 0;
  bool released = false;
  if (fd >= 0) {
    batch.fd = fd;
    batch.shared = false;
    // A pseudo file system (/proc, /sys, ...) is listed but not entered. (The
    // descriptor is the folder listed when the listing saw its device.)
    const removal::ItemIdentity seen = folder->identity();
    struct stat self;
    const bool haveDevice = seen.known || ::fstat(fd, &self) == 0;
    const auto device = seen.known ? static_cast<dev_t>(seen.dev) : self.st_dev;
    if (!(haveDevice && m_pseudo.contains(device, fd))) {
      Listing& l = batch.listed;
      l.names.clear();
      l.entries.clear();
      error = forEachName(fd, batch.listing.get(), [&](const char* name, unsigned char type) {
        if (isStopScan()) return false;
        listEntry(l.names, l.entries, name, type);
        if (l.entries.size() >= kBatch) putListed(folder, batch, false, false);
        return true;
      });
      released = putListed(folder, batch, true, error == 0);
      if (l.entries.capacity() > kKeptListing) l = Listing();  // a large folder's, not kept for the next
    }
    if (!batch.shared) ::close(fd);
  }
  if (released) return;
  Locked lock(m_tree->mutex());
  if (error) {
    folder->m_readError = errorCode(error);
    m_tree->touch();
  }
  release(folder);
}

void NodeTreeOperator::enumerateRoot(Batch& batch) {
  FileNode* anchor = m_tree->anchor();
  const std::string path(m_tree->rootPath());
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
    // The chosen path is a file: one node, the path itself.
    struct stat own;
    const bool seen = ::lstat(path.c_str(), &own) == 0;
    Locked lock(m_tree->mutex());
    anchor->record(removal::ItemIdentity::of(st));
    FileNode* node = m_tree->makeNode(lastComponent(path), false, nullptr);
    if (seen) node->record(removal::ItemIdentity::of(own));
    node->m_flags |= FileNode::kIsChosen;
    m_tree->insertSorted(node);
    if (m_opDelegate) {
      m_opDelegate->rootEntriesCounted(1);
      m_opDelegate->rootEntryFinished(node);
    }
    release(anchor);
    return;
  }
  m_pseudo = platform::PseudoFileSystems::mountedNow();
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    Locked lock(m_tree->mutex());
    anchor->m_readError = errorCode(error);
  }
  if (fd >= 0) {
    struct stat own {};
    const bool haveOwn = ::fstat(fd, &own) == 0;
    if (haveOwn) {
      Locked lock(m_tree->mutex());
      anchor->record(removal::ItemIdentity::of(own));
    }
    if (haveOwn && m_pseudo.contains(own.st_dev, fd)) {  // chosen directly: nothing in it is entered either
      ::close(fd);
      fd = -1;
    }
  }
  if (fd >= 0) {
    m_descriptors->setRoot(anchor, fd);
    // First the names, so that the count is known before anything is finished.
    struct Listed {
      uint32_t offset;
      unsigned char type;
    };
    std::vector<Listed> listed;
    std::string names;
    const int error = forEachName(fd, batch.listing.get(), [&](const char* name, unsigned char type) {
      listed.push_back({static_cast<uint32_t>(names.size()), type});
      names.append(name, std::strlen(name) + 1);
      return true;
    });
    {
      Locked lock(m_tree->mutex());
      if (error) anchor->m_readError = errorCode(error);
      if (m_opDelegate) m_opDelegate->rootEntriesCounted(static_cast<int>(listed.size()));
    }
    batch.clear();
    for (const Listed& l : listed) {
      if (isStopScan()) break;
      addEntry(batch, fd, names.c_str() + l.offset, l.type, true);  // counted: listed even if gone since
      if (batch.entries.size() >= kBatch) {
        flush(anchor, batch, batch.entries, batch.names, true, false);
        batch.clear();
      }
    }
    if (!batch.entries.empty()) flush(anchor, batch, batch.entries, batch.names, true, true);
  }
  Locked lock(m_tree->mutex());
  release(anchor);
}

void NodeTreeOperator::flush(FileNode* folder, Batch& batch, std::span<Entry> entries, std::string_view names,
                             bool topLevel, bool last, bool release) {
  batch.nodes.clear();
  batch.arrived.clear();
  batch.folders.clear();
  // Before the tree's mutex: which name of a file with several counts, and
  // the order in which the batch joins the folder's list (a top-level folder
  // joins the list when its walk starts).
  {
    bool locked = false;
    for (Entry& e : entries) {
      if (!e.hardLinked) continue;
      if (!locked) lockSpinning(m_linksMutex);
      locked = true;
      e.countedElsewhere = !m_linksCounted.insert({e.seen.dev, e.seen.ino}).second;
    }
    if (locked) m_linksMutex.unlock();
  }
  batch.order.clear();
  for (uint32_t i = 0; i < entries.size(); ++i)
    if (!(topLevel && entries[i].isDirectory)) batch.order.push_back(i);
  FileTree::arrangeForInsertion(batch.order, [&](uint32_t i) { return entries[i].size(); });
  // The nodes are the worker's until they join the list: made without the lock.
  uint64_t added = 0, files = 0;
  for (const Entry& e : entries) {
    FileNode* node = batch.maker->make(names.substr(e.nameOffset, e.nameLength),
                                       e.isDirectory, topLevel ? nullptr : folder);
    node->record(e.seen);
    if (e.countedElsewhere) node->m_flags |= FileNode::kCountedElsewhere;
    if (e.isDirectory) {
      node->m_pending = 1;  // its own listing
      batch.folders.push_back(node);
    } else {
      ++files;
    }
    added += node->size();
    batch.nodes.push_back(node);
  }
  for (uint32_t i : batch.order) batch.arrived.push_back(batch.nodes[i]);
  // A folder's first batch is its list (allocated here, not under the lock).
  std::vector<FileNode*> first;
  if (!topLevel) first = batch.arrived;
  {
    Locked lock(m_tree->mutex());
    m_tree->counted(batch.nodes.size(), files);
    if (!first.empty() && folder->m_children->empty())
      folder->m_children->swap(first);
    else
      FileTree::mergeArranged(*folder->m_children, batch.arrived);
    m_tree->touch();
    folder->m_pending += static_cast<uint32_t>(batch.folders.size());
    if (topLevel) {
      if (m_opDelegate)
        for (FileNode* n : batch.arrived) m_opDelegate->rootEntryFinished(n);
    } else if (added) {
      sortFatherSizeWithRootFileNode(folder, folder->m_size + added);
    }
    if (release) this->release(folder);
  }
  if (!topLevel && !batch.folders.empty() && !batch.shared) {
    m_descriptors->share(folder, batch.fd, batch.pin);  // before a subfolder can look for it
    batch.shared = true;
  }
  push(batch.worker, batch.folders, topLevel ? Task::TopLevel : Task::Sub, last);
}

void NodeTreeOperator::push(unsigned self, const std::vector<FileNode*>& folders, Task::Kind kind, bool last) {
  if (folders.empty()) return;
  if (kind == Task::TopLevel) {
    Locked lock(m_queueMutex);
    for (FileNode* f : folders) m_queue.push_back({f, kind});
  } else {
    Local& own = *m_local[self];
    Locked lock(own.mutex);
    // Taken from the back: the first listed first.
    for (auto it = folders.rbegin(); it != folders.rend(); ++it) own.folders.push_back(*it);
    m_available.fetch_add(folders.size());
  }
  // After its folder's last batch this worker takes the next folder itself:
  // a chain of single subfolders stays on one thread. Only workers that
  // sleep need waking (one about to sleep looks at the counts under the
  // queue's mutex first).
  const size_t sleeping = m_sleeping.load();
  const size_t wake = std::min(folders.size() - (last ? 1 : 0), sleeping);
  if (wake == 0) return;
  { Locked lock(m_queueMutex); }
  if (wake == 1)
    m_queueChanged.notify_one();
  else
    m_queueChanged.notify_all();
}

void NodeTreeOperator::release(FileNode* folder) {
  FileNode* anchor = m_tree->anchor();
  for (FileNode* n = folder; --n->m_pending == 0;) {
    if (n == anchor) {
      finish();
      return;
    }
    FileNode* father = n->m_father;
    if (father == anchor) {
      if (m_opDelegate) m_opDelegate->rootEntryFinished(n);
    } else if (n->m_size) {
      sortFatherSizeWithRootFileNode(father, father->m_size + n->m_size);
    }
    n = father;
  }
}

void NodeTreeOperator::finish() {
  // The chosen folder was renamed away or removed while it was walked (the
  // walk itself goes on through descriptors): what was found is no longer
  // where the list says.
  FileNode* anchor = m_tree->anchor();
  const removal::ItemIdentity seen = anchor->identity();
  if (!anchor->m_readError && seen.known && !(anchor->m_flags & FileNode::kIsChosen)) {
    struct stat now;
    if (::stat(std::string(m_tree->rootPath()).c_str(), &now) != 0)
      anchor->m_readError = errorCode(errno);
    else if (static_cast<uint64_t>(now.st_dev) != seen.dev || static_cast<uint64_t>(now.st_ino) != seen.ino)
      anchor->m_readError = ENOENT;
    if (anchor->m_readError) m_tree->touch();
  }
  m_finished.store(true, std::memory_order_release);
  {
    std::lock_guard lock(m_queueMutex);
    m_done = true;
  }
  m_queueChanged.notify_all();
  m_finishedChanged.notify_all();
}

}  // namespace twinsift::large
