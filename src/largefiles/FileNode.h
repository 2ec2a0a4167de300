// SPDX-License-Identifier: GPL-3.0-or-later
// One file or folder of a Large File Finder scan.
//
// Nodes live in the storage of their FileTree (FileTree.h) and are made only
// by it; a node stays valid, even after it was taken out of the tree, until the
// tree is destroyed. Names are the bytes the file system gave: a name that is
// not UTF-8 stays as it is, and only the screen decodes it for display.
//
// Threads: name, father, path, the folder flag and the identity never change
// once a node is listed and may be read from any thread. `children` and `size`
// change while a scan runs, under the tree's mutex (FileTree::mutex()); read
// them under that mutex until the scan has ended. `state` and `isExpand`
// belong to the main thread.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "removal/ItemIdentity.h"

namespace twinsift::large {

class FileTree;

class FileNode {
 public:
  // Check states.
  static constexpr int64_t kUnchecked = 0;
  static constexpr int64_t kChecked = 1;
  static constexpr int64_t kMixed = 2;

  FileNode(const FileNode&) = delete;
  FileNode& operator=(const FileNode&) = delete;

  // The entry's name in its folder (bytes).
  std::string_view name() const { return {m_name, m_nameLength}; }
  // Absolute path: the chosen folder joined with the names below it by one
  // separator each ("/" + "usr" gives "/usr", not "//usr").
  std::string path() const;
  // Last component of path().
  std::string displayName() const;

  bool isDirectory() const { return m_flags & kDirectory; }
  // The folder node that holds this one; nullptr for a top-level node.
  FileNode* father() const { return (m_flags & kTopLevel) ? nullptr : m_father; }
  // Entries directly inside a folder, largest first. Empty for a file.
  const std::vector<FileNode*>& children() const { return m_children ? *m_children : kNoChildren; }
  // Bytes: st_size for anything that is not a folder; for a folder the sum of
  // its entries finished so far (it grows while the scan runs). A file with
  // several hard links counts at the first of its names the scan met; its
  // other names count 0.
  uint64_t size() const { return (m_flags & kCountedElsewhere) ? 0 : m_size; }

  // What the scan saw of the entry, links not followed: device, inode, type,
  // st_size (0 for a folder) and the modification and change times. For the
  // chosen folder see FileTree::rootIdentity(). known = false when the entry
  // could not be read.
  removal::ItemIdentity identity() const;
  // Modification time the scan saw (ns since the epoch; 0 when unknown).
  int64_t mtimeNs() const { return m_mtimeNs; }
  // A folder the walk could not open or read: the errno, else 0 (under the
  // tree's mutex while a scan runs).
  int readError() const { return m_readError; }

  int64_t state() const { return m_state; }
  void setState(int64_t state) { m_state = static_cast<int8_t>(state); }
  // YES while the node's row is expanded in the outline.
  bool isExpand() const { return m_flags & kExpand; }
  void setIsExpand(bool expand) { m_flags = expand ? (m_flags | kExpand) : (m_flags & ~kExpand); }

  // YES when path() is on the protected-path list (reads the list each time;
  // Controller::isSystemFile keeps it for a run of calls).
  bool isSystemFile() const;

  // A package (".app" or ".framework" folder): shown closed, though its size
  // includes its contents.
  bool isPackage() const;

 private:
  friend class FileTree;
  friend class NodeTreeOperator;

  enum Flag : uint8_t {
    kDirectory = 1,
    kExpand = 2,
    kTopLevel = 4,           // m_father is the tree's anchor, not a listed folder
    kAnchor = 8,             // the tree's anchor: m_name holds the chosen path
    kIsChosen = 16,          // the chosen path itself is this (non-folder) node
    kCountedElsewhere = 32,  // a file with several names that counted under another one
  };

  FileNode(const char* name, uint16_t nameLength, uint8_t flags, FileNode* father)
      : m_father(father), m_name(name), m_nameLength(nameLength), m_flags(flags) {}

  // Keeps what identity() gives back. The device takes 32 bits (major and
  // minor as the kernel keeps them), the type 4.
  void record(const removal::ItemIdentity& id);

  static const std::vector<FileNode*> kNoChildren;

  // A million nodes for a large tree: every byte here counts.
  FileNode* m_father;
  const char* m_name;
  std::unique_ptr<std::vector<FileNode*>> m_children;  // folders only
  uint64_t m_size = 0;  // st_size also for a file counted elsewhere
  uint64_t m_ino = 0;
  int64_t m_mtimeNs = 0;
  int64_t m_ctimeNs = 0;
  uint32_t m_dev = 0;      // major << 20 | minor
  uint32_t m_pending = 0;  // walk bookkeeping: reads and subfolders not finished yet
  uint16_t m_nameLength;
  int8_t m_state = 0;
  uint8_t m_flags;
  uint8_t m_type = 0;  // S_IFMT >> 12; 0: nothing recorded
  uint8_t m_readError = 0;  // errno of a folder that could not be read
};

}  // namespace twinsift::large
