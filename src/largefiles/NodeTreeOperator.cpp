// SPDX-License-Identifier: GPL-3.0-or-later
#include "largefiles/NodeTreeOperator.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

namespace twinsift::large {
namespace {
constexpr size_t kBatch = 4096;

// Kernel file systems whose "files" are views of the running system (a
// /proc/kcore of 128 TiB): they are listed but not entered.
bool isPseudoFileSystem(long type) {
  switch (static_cast<unsigned long>(type)) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEVPTS_SUPER_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case PSTOREFS_MAGIC:
    case BPF_FS_MAGIC:
    case EFIVARFS_MAGIC:
    case BINFMTFS_MAGIC:
    case NSFS_MAGIC:
    case SELINUX_MAGIC:
    case 0x62656570:  // configfs
    case 0x65735543:  // fusectl
      return true;
    default:
      return false;
  }
}

std::string_view lastComponent(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos || path.size() == 1 ? path : path.substr(slash + 1);
}

bool isDots(const char* n) { return n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)); }
}  // namespace

NodeTreeOperator::NodeTreeOperator(std::shared_ptr<FileTree> tree) : m_tree(std::move(tree)) {}

NodeTreeOperator::~NodeTreeOperator() {
  stopScan();
  if (!m_workers.empty()) waitUntilFinished();
  m_workers.clear();  // joins
}

void NodeTreeOperator::start(unsigned threads) {
  if (!m_workers.empty()) return;
  if (threads == 0) threads = std::clamp(std::thread::hardware_concurrency(), 1u, 16u);
  m_tree->anchor()->m_pending = 1;  // the chosen folder's own listing
  m_queue.push_back({m_tree->anchor(), Task::Root});
  m_workers.reserve(threads);
  for (unsigned i = 0; i < threads; ++i) m_workers.emplace_back([this] { work(); });
}

void NodeTreeOperator::waitUntilFinished() {
  std::unique_lock lock(m_queueMutex);
  m_queueChanged.wait(lock, [&] { return m_done; });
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

void NodeTreeOperator::work() {
  Batch batch;
  for (;;) {
    Task task;
    {
      std::unique_lock lock(m_queueMutex);
      m_queueChanged.wait(lock, [&] { return m_done || !m_queue.empty(); });
      if (m_queue.empty()) return;
      task = m_queue.front();
      m_queue.pop_front();
    }
    switch (task.kind) {
      case Task::Root:
        enumerateRoot(batch);
        break;
      case Task::TopLevel: {
        {
          std::lock_guard lock(m_tree->mutex());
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

int NodeTreeOperator::openFolder(FileNode* folder) {
  const std::string path = folder->path();
  if (path.size() < PATH_MAX - 1) return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  // Too long for one call: go down from the chosen folder one name at a time.
  std::vector<const FileNode*> chain;
  for (const FileNode* n = folder; n; n = n->father()) chain.push_back(n);
  int fd = ::open(std::string(m_tree->rootPath()).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (auto it = chain.rbegin(); fd >= 0 && it != chain.rend(); ++it) {
    const int next =
        ::openat(fd, std::string((*it)->name()).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    ::close(fd);
    fd = next;
  }
  return fd;
}

void NodeTreeOperator::walkFolder(FileNode* folder, Batch& batch) {
  int fd = isStopScan() ? -1 : openFolder(folder);
  if (fd >= 0) {
    struct statfs fs;
    if (::fstatfs(fd, &fs) == 0 && fs.f_type != m_rootFsType && isPseudoFileSystem(fs.f_type)) {
      ::close(fd);
      fd = -1;
    }
  }
  DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
  if (fd >= 0 && !dir) ::close(fd);
  if (dir) {
    batch.clear();
    const int dfd = ::dirfd(dir);
    while (!isStopScan()) {
      const dirent* e = ::readdir(dir);
      if (!e) break;
      if (isDots(e->d_name)) continue;
      bool isDirectory = e->d_type == DT_DIR;
      removal::ItemIdentity seen;
      struct stat st;
      if (::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        isDirectory = S_ISDIR(st.st_mode);
        seen = removal::ItemIdentity::of(st);
      } else if (errno == ENOENT) {
        continue;  // gone since the listing
      }
      const size_t length = std::strlen(e->d_name);
      batch.entries.push_back({static_cast<uint32_t>(batch.names.size()), static_cast<uint16_t>(length),
                               isDirectory, seen});
      batch.names.append(e->d_name, length);
      if (batch.entries.size() >= kBatch) flush(folder, batch, false);
    }
    if (!batch.entries.empty()) flush(folder, batch, false);
    ::closedir(dir);
  }
  std::lock_guard lock(m_tree->mutex());
  release(folder);
}

void NodeTreeOperator::enumerateRoot(Batch& batch) {
  FileNode* anchor = m_tree->anchor();
  const std::string path(m_tree->rootPath());
  struct stat st;
  DIR* dir = nullptr;
  if (::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
    // The chosen path is a file: one node, the path itself.
    struct stat own;
    const bool seen = ::lstat(path.c_str(), &own) == 0;
    std::lock_guard lock(m_tree->mutex());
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
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    struct statfs fs;
    if (::fstatfs(fd, &fs) == 0) m_rootFsType = fs.f_type;
    struct stat own;
    if (::fstat(fd, &own) == 0) {
      std::lock_guard lock(m_tree->mutex());
      anchor->record(removal::ItemIdentity::of(own));
    }
    dir = ::fdopendir(fd);
    if (!dir) ::close(fd);
  }
  if (dir) {
    // First the names, so that the count is known before anything is finished.
    struct Listed {
      uint32_t offset;
      uint16_t length;
      unsigned char type;
    };
    std::vector<Listed> listed;
    std::string names;
    while (const dirent* e = ::readdir(dir)) {
      if (isDots(e->d_name)) continue;
      const size_t length = std::strlen(e->d_name);
      listed.push_back({static_cast<uint32_t>(names.size()), static_cast<uint16_t>(length), e->d_type});
      names.append(e->d_name, length);
    }
    {
      std::lock_guard lock(m_tree->mutex());
      if (m_opDelegate) m_opDelegate->rootEntriesCounted(static_cast<int>(listed.size()));
    }
    batch.clear();
    const int dfd = ::dirfd(dir);
    for (const Listed& l : listed) {
      if (isStopScan()) break;
      const std::string name = names.substr(l.offset, l.length);
      bool isDirectory = l.type == DT_DIR;
      removal::ItemIdentity seen;
      struct stat est;
      if (::fstatat(dfd, name.c_str(), &est, AT_SYMLINK_NOFOLLOW) == 0) {
        isDirectory = S_ISDIR(est.st_mode);
        seen = removal::ItemIdentity::of(est);
      }
      batch.entries.push_back({static_cast<uint32_t>(batch.names.size()), l.length, isDirectory, seen});
      batch.names.append(name);
      if (batch.entries.size() >= kBatch) flush(anchor, batch, true);
    }
    if (!batch.entries.empty()) flush(anchor, batch, true);
    ::closedir(dir);
  }
  std::lock_guard lock(m_tree->mutex());
  release(anchor);
}

void NodeTreeOperator::flush(FileNode* folder, Batch& batch, bool topLevel) {
  batch.arrived.clear();
  batch.folders.clear();
  {
    std::lock_guard lock(m_tree->mutex());
    uint64_t added = 0;
    for (const Entry& e : batch.entries) {
      FileNode* node = m_tree->makeNode(std::string_view(batch.names).substr(e.nameOffset, e.nameLength),
                                        e.isDirectory, topLevel ? nullptr : folder);
      node->record(e.seen);
      if (e.isDirectory) {
        node->m_pending = 1;  // its own listing
        batch.folders.push_back(node);
        // A top-level folder joins the list when its walk starts.
        if (!topLevel) batch.arrived.push_back(node);
      } else {
        batch.arrived.push_back(node);
        added += node->size();
      }
    }
    FileTree::insertAllSorted(*folder->m_children, batch.arrived);
    m_tree->touch();
    folder->m_pending += static_cast<uint32_t>(batch.folders.size());
    if (topLevel) {
      if (m_opDelegate)
        for (FileNode* n : batch.arrived) m_opDelegate->rootEntryFinished(n);
    } else if (added) {
      sortFatherSizeWithRootFileNode(folder, folder->m_size + added);
    }
  }
  push(batch.folders, topLevel ? Task::TopLevel : Task::Sub);
  batch.clear();
}

void NodeTreeOperator::push(const std::vector<FileNode*>& folders, Task::Kind kind) {
  if (folders.empty()) return;
  {
    std::lock_guard lock(m_queueMutex);
    if (kind == Task::TopLevel) {
      for (FileNode* f : folders) m_queue.push_back({f, kind});
    } else {
      for (auto it = folders.rbegin(); it != folders.rend(); ++it) m_queue.push_front({*it, kind});
    }
  }
  if (folders.size() == 1)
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
  m_finished.store(true, std::memory_order_release);
  {
    std::lock_guard lock(m_queueMutex);
    m_done = true;
  }
  m_queueChanged.notify_all();
}

}  // namespace twinsift::large
