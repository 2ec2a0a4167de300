// SPDX-License-Identifier: GPL-3.0-or-later
// The walker of one Large File Finder scan: builds the tree under the chosen
// folder and adds up the sizes.
//
// Design
//   - Workers (std::jthread, one pool per scan) walk the subfolders they find
//     themselves, depth first (few folders pending); a worker without any
//     takes the shallowest ones another worker has left, and only then the
//     next top-level folder, in the order the chosen folder lists them, so the
//     top-level entries are finished roughly in order while every core walks.
//   - A worker reads a whole folder (getdents64 on its descriptor, one
//     fstatat(AT_SYMLINK_NOFOLLOW) for each entry) without any lock, makes the
//     nodes in storage of its own (FileTree::Maker), then takes the tree's
//     mutex once per batch of up to 4096 entries to merge them into the
//     folder's children. The main thread takes the same mutex only briefly to
//     read, so neither waits on the other for long, and nobody waits for the
//     main thread. The walk's locks spin briefly before they sleep.
//   - A large folder (two parts of 128 entries or more) is read by every idle
//     worker too, a part at a time, a batch after the other; it still joins
//     the tree in the order listed, so its list is the same as when one worker
//     reads it.
//   - Descriptors, not paths: a folder is opened relative to its father's
//     descriptor (O_NOFOLLOW) and must be the folder its father listed (same
//     device and inode), so neither depth nor PATH_MAX costs anything. A
//     folder's descriptor stays open after its listing only if it has
//     subfolders, and only a bounded number do (a quarter of RLIMIT_NOFILE, at
//     most 256), the least recently used closed first. A father closed that
//     way is opened again through ".." from an open folder a few levels below
//     it, or else down from its nearest open ancestor, each step checked the
//     same way. A worker keeps the father's descriptor of the folder it walks
//     (or the folder's own, once it has subfolders) until it walks a folder
//     of another father, so that siblings and a first subfolder open without
//     the descriptors' lock.
//   - Sizes: a file (or link, device, ...) counts st_size, links are not
//     followed, a file with several hard links counts once, under the first of
//     its names the walk meets (its other names count 0), a folder's own entry
//     counts nothing. A folder's size is the sum of its entries finished so
//     far: its files as soon as they are read, a subfolder when that
//     subfolder's whole walk is finished. After every growth the folder moves
//     to its place among its siblings by binary search.
//   - Every node records what the walk saw of its entry (FileNode::identity()).
//   - A top-level folder joins the top-level list (at the end, size 0) when a
//     worker starts it; top-level files go in at once by sorted insertion.
//   - Stop: the flag is read between entries and before each folder; what was
//     read stays in the tree with the sizes added so far, and no entry is
//     finished afterwards.
//   - A folder that cannot be opened or read, or that is no longer the one
//     listed, stays with size 0 and no children and keeps the errno
//     (FileNode::readError()); the chosen folder's is FileTree::rootError(),
//     which also tells, once the walk has ended, that the chosen path no
//     longer leads to the folder walked (ENOENT). Folders of the kernel's
//     pseudo file systems (/proc, /sys, ...) are listed but not entered unless
//     the chosen folder is on one.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "largefiles/FileTree.h"
#include "platform/FileSystems.h"
#include "largefiles/NodeTreeOperatorDelegate.h"

namespace twinsift::large {

class NodeTreeOperator {
 public:
  // The tree must be empty; its root path names the chosen folder.
  explicit NodeTreeOperator(std::shared_ptr<FileTree> tree);
  // Stops the walk and waits for the workers (each ends after its current entry).
  ~NodeTreeOperator();
  NodeTreeOperator(const NodeTreeOperator&) = delete;
  NodeTreeOperator& operator=(const NodeTreeOperator&) = delete;

  // Not owned; set before start().
  void setOpDelegate(NodeTreeOperatorDelegate* delegate) { m_opDelegate = delegate; }
  // Called on a worker as each folder's walk begins, before the folder is
  // opened; set before start(). (Tests change the disk at a known point.)
  using FolderHook = std::function<void(const FileNode* folder)>;
  void setFolderHook(FolderHook hook) { m_folderHook = std::move(hook); }
  NodeTreeOperatorDelegate* opDelegate() const { return m_opDelegate; }

  // Starts the walk of the tree's root path on `threads` workers (0: one per
  // core, at most 16) and returns at once.
  void start(unsigned threads = 0);
  void stopScan() { m_isStopScan.store(true, std::memory_order_relaxed); }
  bool isStopScan() const { return m_isStopScan.load(std::memory_order_relaxed); }
  // YES once the walk has ended: everything read, stopped, or nothing at the path.
  bool isFinished() const { return m_finished.load(std::memory_order_acquire); }
  void waitUntilFinished();

  // st_size of one item, not following a link; 0 if it cannot be read.
  static uint64_t getOneFileSizeWithPath(const std::string& path);
  // Sets a folder's size and moves it to its place in the list that holds it
  // (through opDelegate for a top-level node). Under the tree's mutex.
  void sortFatherSizeWithRootFileNode(FileNode* node, uint64_t totalSize);
  // Re-sorts a list, larger first.
  static void rootArrSortWithRootArr(std::vector<FileNode*>& list) { FileTree::sortLargestFirst(list); }
  // Sorted insertion: the newest first among equal sizes.
  static void fileInsertFatherWithRootArr(std::vector<FileNode*>& list, FileNode* node) {
    FileTree::sortedInsert(list, node);
  }

 private:
  struct Task {
    FileNode* folder;
    enum Kind { Root, TopLevel, Sub } kind;
  };
  struct Entry {
    enum State : uint8_t { kUnread, kRead, kGone };
    uint32_t nameOffset;
    uint16_t nameLength;
    bool isDirectory;
    bool hardLinked;             // not a folder, more than one name
    bool countedElsewhere;       // hard-linked, and another name counted first
    State state;
    removal::ItemIdentity seen;  // known = false: it could not be read
    uint64_t size() const { return isDirectory || countedElsewhere || !seen.known ? 0 : seen.size; }
  };
  // A folder's names (each ends in a NUL) and entries, read or not yet.
  struct Listing {
    std::string names;
    std::vector<Entry> entries;
  };
  // A listing whose entries several workers read, a part at a time.
  struct Split {
    int fd = -1;
    Listing* listing = nullptr;
    std::atomic<size_t> next{0};   // the first entry no worker took
    std::atomic<size_t> users{0};  // helpers still reading
  };
  // The descriptor of a father a worker keeps open from one folder to the next.
  struct DescriptorPin {
    const FileNode* folder = nullptr;
    int fd = -1;
  };
  // What a worker has read of a folder and not yet put into the tree.
  struct Batch {
    int fd = -1;          // the folder's descriptor
    bool shared = false;  // handed to the descriptors for its subfolders
    std::unique_ptr<char[]> listing;  // getdents64 buffer
    FileTree::Maker* maker = nullptr;  // the worker's nodes
    unsigned worker = 0;
    DescriptorPin pin;
    std::string names;
    std::vector<Entry> entries;
    std::vector<uint32_t> order;  // of the entries that join the folder's list
    std::vector<FileNode*> nodes, arrived, folders;
    Listing listed;
    void clear() {
      names.clear();
      entries.clear();
    }
  };
  class Descriptors;
  struct FileId {
    uint64_t dev, ino;
    bool operator==(const FileId&) const = default;
  };
  struct FileIdHash {
    size_t operator()(const FileId& id) const {
      return std::hash<uint64_t>()(id.ino * 0x9E3779B97F4A7C15ull ^ id.dev);
    }
  };

  void work(unsigned self);
  // A folder to walk from the worker's own subfolders or another's; false when none.
  bool take(unsigned self, Task& task);
  void enumerateRoot(Batch& batch);
  void walkFolder(FileNode* folder, Batch& batch);
  // Adds the entry `name` of the folder open at `fd` to the batch; false (and
  // not added unless evenIfGone) when it is gone since the listing.
  bool addEntry(Batch& batch, int fd, const char* name, unsigned char type, bool evenIfGone = false);
  // Reads the entry `name` into e (its name is the caller's); false when it
  // is gone since the listing (and not evenIfGone).
  static bool statEntry(int fd, const char* name, bool evenIfGone, Entry& e);
  static void listEntry(std::string& names, std::vector<Entry>& entries, const char* name, unsigned char type);
  // Reads the entries of a listing of the folder open at fd, with the help of
  // idle workers when it is large.
  void readListing(int fd, Listing& listing);
  // Reads what batch.listed holds of `folder` (open at batch.fd) and puts it
  // into the tree; true when that released the folder (`last` and
  // `mayRelease`: its listing is complete).
  bool putListed(FileNode* folder, Batch& batch, bool last, bool mayRelease);
  // Reads parts of a split listing until none is left.
  void readPart(Split& split);
  // Reads parts of another worker's large listing; false when there is none.
  bool helpRead();
  // Puts entries (names in `names`) into `folder` and queues its
  // subfolders; `last`: the folder's last batch; `release`: its listing is
  // done, under the same lock. Only the merge into the list takes the tree's
  // mutex.
  void flush(FileNode* folder, Batch& batch, std::span<Entry> entries, std::string_view names, bool topLevel,
             bool last, bool release = false);
  // One of the folder's own reads or subfolders is done (under the mutex).
  void release(FileNode* folder);
  void push(unsigned self, const std::vector<FileNode*>& folders, Task::Kind kind, bool last);
  void finish();

  std::shared_ptr<FileTree> m_tree;
  NodeTreeOperatorDelegate* m_opDelegate = nullptr;
  FolderHook m_folderHook;
  std::atomic<bool> m_isStopScan{false};
  std::atomic<bool> m_finished{false};
  platform::PseudoFileSystems m_pseudo;  // of the scan's start
  std::unique_ptr<Descriptors> m_descriptors;
  // Files with several names counted so far.
  std::mutex m_linksMutex;
  std::unordered_set<FileId, FileIdHash> m_linksCounted;

  // The subfolders a worker found and no worker took yet.
  struct Local {
    std::mutex mutex;
    std::deque<FileNode*> folders;
  };
  std::vector<std::unique_ptr<Local>> m_local;  // one per worker
  std::atomic<size_t> m_available{0};           // in all of them
  std::atomic<size_t> m_sleeping{0};            // workers waiting in m_queueChanged
  std::vector<Split*> m_splits;                 // listings being read (m_queueMutex)
  std::atomic<size_t> m_splitsOpen{0};          // their number

  // The chosen folder and the top-level folders, in the order listed.
  std::mutex m_queueMutex;
  std::condition_variable m_queueChanged;     // for the workers
  std::condition_variable m_finishedChanged;  // for waitUntilFinished()
  std::deque<Task> m_queue;
  bool m_done = false;
  std::vector<std::jthread> m_workers;
};

}  // namespace twinsift::large
