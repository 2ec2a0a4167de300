// SPDX-License-Identifier: GPL-3.0-or-later
// The top-level list of one Large File Finder scan and the storage of all its
// nodes.
//
// The screen owns a FileTree per scan (a new one for every scan); the scan
// fills it from its worker threads. Every change to a list (the top-level list
// or a folder's children) and to a size is made under mutex(); readers on the
// main thread take it briefly while a scan runs. Nodes are kept compact: fixed
// records in chunks, names in a byte arena, so a tree of a million entries
// takes well under a hundred megabytes.
//
// Ordering, everywhere: by size, larger first. Sorted insertion puts a node in
// front of the first node whose size is less than or equal to its own (or at
// the end), so among equal sizes the newest comes first.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "largefiles/FileNode.h"

namespace twinsift::large {

class FileTree {
 public:
  FileTree();
  ~FileTree();
  FileTree(const FileTree&) = delete;
  FileTree& operator=(const FileTree&) = delete;

  std::mutex& mutex() const { return m_mutex; }

  // The top-level nodes, largest first (under mutex() while a scan runs).
  const std::vector<FileNode*>& nodes() const { return *m_anchor->m_children; }
  bool empty() const { return nodes().empty(); }
  // The chosen folder; empty before a scan started.
  std::string_view rootPath() const { return m_anchor->name(); }
  // What the scan saw of the chosen path, links followed (the folder it
  // walked, or the chosen file); known = false before the scan read it or
  // when it could not (under mutex() while a scan runs).
  removal::ItemIdentity rootIdentity() const { return m_anchor->identity(); }
  // Why the chosen folder could not be walked (errno), 0 when it could:
  // ENOENT also when the chosen path no longer leads to the folder walked at
  // the walk's end (under mutex() while a scan runs).
  int rootError() const { return m_anchor->readError(); }
  // Files (everything that is not a folder) in the tree now, and their bytes
  // (under mutex() while a scan runs).
  uint64_t fileCount() const { return m_fileCount; }
  uint64_t totalSize() const;
  // Takes a removed node out of the tree: out of its list, its bytes and its
  // files out of its ancestors' sizes and the counts; the ancestors move to
  // their places.
  void removeFromTree(FileNode* node);
  // Number of nodes made (also those taken out since).
  size_t nodeCount() const { return m_nodeCount; }
  // Moves on with every change of a list or a size (under mutex()): a
  // reader that saw the same value has nothing new to look at.
  uint64_t generation() const { return m_generation; }
  void touch() { ++m_generation; }

  // Makes a node (under mutex() while a scan runs). father nullptr: top-level.
  // The node is not put into any list.
  FileNode* makeNode(std::string_view name, bool isDirectory, FileNode* father, uint64_t size = 0);

  // Makes nodes for one thread without the tree's mutex, in storage of its
  // own inside the tree (only taking a new chunk of it locks, briefly). The
  // nodes count in nodeCount() and fileCount() once counted() was called for
  // them under mutex(). Destroy every Maker before the tree.
  class Maker {
   public:
    explicit Maker(FileTree& tree) : m_tree(tree) {}
    Maker(const Maker&) = delete;
    Maker& operator=(const Maker&) = delete;
    FileNode* make(std::string_view name, bool isDirectory, FileNode* father, uint64_t size = 0);

   private:
    friend class FileTree;
    struct Chunk;
    const char* storeName(std::string_view name);
    FileTree& m_tree;
    Chunk* m_chunk = nullptr;
    char* m_nameNext = nullptr;
    size_t m_nameFree = 0;
  };
  // Under mutex(): `nodes` nodes made by a Maker, `files` of them no folders.
  void counted(size_t nodes, uint64_t files) {
    m_nodeCount += nodes;
    m_fileCount += files;
    touch();
  }

  // Sets the size of a node and moves it to its place in the list that holds it.
  void setSize(FileNode* node, uint64_t size);
  // Takes a node out of the list that holds it; its own subtree stays as it is.
  // Ancestors keep their sizes.
  void takeOut(FileNode* node);
  // The list that holds a node (its father's children, or the top-level list).
  std::vector<FileNode*>& listOf(FileNode* node);
  // Appends a node at the end of the list that holds it.
  void append(FileNode* node);
  // Sorted insertion into the list that holds the node.
  void insertSorted(FileNode* node);

  // List helpers (pure: they touch only the given list).
  static void sortedInsert(std::vector<FileNode*>& list, FileNode* node);
  // Re-sorts a whole list, larger first.
  static void sortLargestFirst(std::vector<FileNode*>& list);
  // `node` grew from oldSize: moves it forward to its place by binary search.
  static void moveToPlace(std::vector<FileNode*>& list, FileNode* node, uint64_t oldSize);
  // The same result as inserting `arrived` one by one in that order with
  // sortedInsert, in O(n log n). `arrived` is reordered.
  static void insertAllSorted(std::vector<FileNode*>& list, std::vector<FileNode*>& arrived);
  // insertAllSorted() in two steps, so that the first can run before the
  // tree's mutex is taken: the order in which a batch joins a list (the later
  // of equal sizes first), from the sizes the batch's items will have ...
  template <typename T, typename SizeOf>
  static void arrangeForInsertion(std::vector<T>& arrived, SizeOf sizeOf) {
    std::reverse(arrived.begin(), arrived.end());
    std::stable_sort(arrived.begin(), arrived.end(), [&](const T& a, const T& b) { return sizeOf(a) > sizeOf(b); });
  }
  // ... and the merge of nodes in that order into the list.
  static void mergeArranged(std::vector<FileNode*>& list, const std::vector<FileNode*>& arranged);

 private:
  friend class NodeTreeOperator;
  friend class EumeRoot;

  // Names the tree's anchor after the chosen path (once, before the scan).
  void setRootPath(std::string_view path);
  FileNode* anchor() const { return m_anchor; }

  mutable std::mutex m_mutex;
  std::mutex m_storageMutex;  // the chunk lists
  std::vector<std::unique_ptr<Maker::Chunk>> m_nodeChunks;
  std::vector<std::unique_ptr<char[]>> m_nameChunks;
  Maker m_maker{*this};  // makeNode()'s
  size_t m_nodeCount = 0;
  uint64_t m_fileCount = 0;
  uint64_t m_generation = 0;
  FileNode* m_anchor = nullptr;
};

}  // namespace twinsift::large
