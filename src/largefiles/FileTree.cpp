// SPDX-License-Identifier: GPL-3.0-or-later
#include "largefiles/FileTree.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace twinsift::large {
namespace {
// Small chunks: every thread that makes nodes fills one of its own.
constexpr size_t kNodesPerChunk = 256;
static_assert(sizeof(FileNode) <= 72, "a large tree holds millions of nodes");
constexpr size_t kNameChunk = 16 * 1024;

bool largerFirst(const FileNode* a, const FileNode* b) { return a->size() > b->size(); }
}  // namespace

struct FileTree::Maker::Chunk {
  size_t used = 0;
  alignas(FileNode) unsigned char bytes[kNodesPerChunk * sizeof(FileNode)];
  FileNode* at(size_t i) { return reinterpret_cast<FileNode*>(bytes + i * sizeof(FileNode)); }
};

FileTree::FileTree() {
  m_anchor = makeNode({}, true, nullptr);
  m_anchor->m_flags = FileNode::kDirectory | FileNode::kAnchor;
  m_anchor->m_father = nullptr;
  m_nodeCount = 0;
  m_fileCount = 0;
}

FileTree::~FileTree() {
  for (const auto& chunk : m_nodeChunks)
    for (size_t i = 0; i < chunk->used; ++i) chunk->at(i)->~FileNode();
}

const char* FileTree::Maker::storeName(std::string_view name) {
  if (name.empty()) return "";
  if (name.size() > m_nameFree) {
    const size_t size = std::max(kNameChunk, name.size());
    auto chunk = std::make_unique_for_overwrite<char[]>(size);
    m_nameNext = chunk.get();
    m_nameFree = size;
    std::lock_guard lock(m_tree.m_storageMutex);
    m_tree.m_nameChunks.push_back(std::move(chunk));
  }
  char* out = m_nameNext;
  std::memcpy(out, name.data(), name.size());
  m_nameNext += name.size();
  m_nameFree -= name.size();
  return out;
}

FileNode* FileTree::Maker::make(std::string_view name, bool isDirectory, FileNode* father, uint64_t size) {
  if (!m_chunk || m_chunk->used == kNodesPerChunk) {
    auto chunk = std::make_unique_for_overwrite<Chunk>();
    chunk->used = 0;
    m_chunk = chunk.get();
    std::lock_guard lock(m_tree.m_storageMutex);
    m_tree.m_nodeChunks.push_back(std::move(chunk));
  }
  FileNode* slot = m_chunk->at(m_chunk->used);
  if (name.size() > UINT16_MAX) name = name.substr(0, UINT16_MAX);
  uint8_t flags = isDirectory ? FileNode::kDirectory : 0;
  if (!father) {
    flags |= FileNode::kTopLevel;
    father = m_tree.m_anchor;
  }
  auto* node = new (slot) FileNode(storeName(name), static_cast<uint16_t>(name.size()), flags, father);
  ++m_chunk->used;  // destroyed with the tree from now on
  if (isDirectory) node->m_children = std::make_unique<std::vector<FileNode*>>();
  node->m_size = size;
  return node;
}

FileNode* FileTree::makeNode(std::string_view name, bool isDirectory, FileNode* father, uint64_t size) {
  FileNode* node = m_maker.make(name, isDirectory, father, size);
  counted(1, isDirectory ? 0 : 1);
  return node;
}

void FileTree::setRootPath(std::string_view path) {
  m_anchor->m_name = m_maker.storeName(path);
  m_anchor->m_nameLength = static_cast<uint16_t>(std::min<size_t>(path.size(), UINT16_MAX));
}

std::vector<FileNode*>& FileTree::listOf(FileNode* node) { return *node->m_father->m_children; }

void FileTree::setSize(FileNode* node, uint64_t size) {
  touch();
  const uint64_t old = node->m_size;
  node->m_size = size;
  auto& list = listOf(node);
  if (size > old) {
    moveToPlace(list, node, old);
  } else if (size < old) {
    // Shrinking does not happen during a scan; keep the list sorted anyway.
    auto it = std::find(list.begin(), list.end(), node);
    if (it == list.end()) return;
    list.erase(it);
    sortedInsert(list, node);
  }
}

void FileTree::takeOut(FileNode* node) {
  touch();
  auto& list = listOf(node);
  auto it = std::find(list.begin(), list.end(), node);
  if (it != list.end()) list.erase(it);
}

// Top-level sizes suffice: a folder's size already includes what lies below it.
uint64_t FileTree::totalSize() const {
  uint64_t total = 0;
  for (const FileNode* n : nodes()) total += n->size();
  return total;
}

// Counts the files below with an explicit stack, so a deep tree cannot exhaust the call stack,
// then lets setSize() shrink and re-place each ancestor. Removing a 10-byte file from a folder of
// 30 leaves 20. The std::min calls keep the unsigned values from wrapping below zero.
void FileTree::removeFromTree(FileNode* node) {
  takeOut(node);
  uint64_t files = 0;
  std::vector<const FileNode*> pending{node};
  while (!pending.empty()) {
    const FileNode* n = pending.back();
    pending.pop_back();
    if (!n->isDirectory()) ++files;
    for (const FileNode* c : n->children()) pending.push_back(c);
  }
  m_fileCount -= std::min(files, m_fileCount);
  // 0 for a name counted elsewhere: its bytes are not in the ancestors' sums.
  const uint64_t bytes = node->size();
  if (!bytes) return;
  for (FileNode* f = node->father(); f; f = f->father()) setSize(f, f->m_size - std::min(bytes, f->m_size));
}

void FileTree::append(FileNode* node) {
  touch();
  listOf(node).push_back(node);
}

void FileTree::insertSorted(FileNode* node) {
  touch();
  sortedInsert(listOf(node), node);
}

void FileTree::sortedInsert(std::vector<FileNode*>& list, FileNode* node) {
  // First node whose size is <= the new one's: the list is larger first.
  auto at = std::partition_point(list.begin(), list.end(),
                                 [&](const FileNode* n) { return n->size() > node->size(); });
  list.insert(at, node);
}

void FileTree::sortLargestFirst(std::vector<FileNode*>& list) {
  std::stable_sort(list.begin(), list.end(), largerFirst);
}

// The node already carries its new size, so the search has to stop at the node itself as well as
// at its old size. In 50, 40, 30, 45 with oldSize 20 it is found last and rotated to give 50, 45,
// 40, 30.
void FileTree::moveToPlace(std::vector<FileNode*>& list, FileNode* node, uint64_t oldSize) {
  // Find the node among those of its old size (the list is larger first) ...
  auto first = std::partition_point(list.begin(), list.end(),
                                    [&](const FileNode* n) { return n->size() > oldSize && n != node; });
  auto it = std::find(first, list.end(), node);
  if (it == list.end()) {
    it = std::find(list.begin(), list.end(), node);
    if (it == list.end()) return;
  }
  // ... and move it in front of the first node that is not larger than it now.
  auto to = std::partition_point(list.begin(), it, [&](const FileNode* n) { return n->size() > node->size(); });
  std::rotate(to, it, it + 1);
}

void FileTree::insertAllSorted(std::vector<FileNode*>& list, std::vector<FileNode*>& arrived) {
  // Inserted one by one, later arrivals end up in front of earlier ones of the
  // same size, and every new node in front of the old ones of its size.
  arrangeForInsertion(arrived, [](const FileNode* n) { return n->size(); });
  // New 5a, 5b, 9c joining old 9x, 5y give 9c, 9x, 5b, 5a, 5y.
  mergeArranged(list, arrived);
}

void FileTree::mergeArranged(std::vector<FileNode*>& list, const std::vector<FileNode*>& arranged) {
  if (arranged.empty()) return;
  if (list.empty()) {
    list.assign(arranged.begin(), arranged.end());
    return;
  }
  // Each arrival goes in front of the first old node that is not larger than
  // it; then the old nodes move back in blocks from the end. For a list much
  // longer than the batch (a folder of a million entries), the places come
  // from binary searches, several at once so that their reads of scattered
  // nodes overlap: only a few nodes are read per arrival, not the whole list
  // under the tree's lock.
  const size_t old = list.size(), count = arranged.size();
  std::vector<size_t> at(count);
  if (old / 32 < count) {
    size_t i = 0;
    for (size_t k = 0; k < count; ++k) {
      const uint64_t size = arranged[k]->size();
      while (i < old && list[i]->size() > size) ++i;
      at[k] = i;
    }
  } else {
    constexpr size_t kLanes = 16;
    for (size_t first = 0; first < count; first += kLanes) {
      const size_t lanes = std::min(kLanes, count - first);
      uint64_t size[kLanes];
      size_t base[kLanes] = {};
      for (size_t l = 0; l < lanes; ++l) size[l] = arranged[first + l]->size();
      // The answer lies in [base, base + len]; every node before base is larger.
      for (size_t len = old; len > 1;) {
        const size_t half = len / 2;
        for (size_t l = 0; l < lanes; ++l) base[l] += (list[base[l] + half]->size() > size[l]) * half;
        len -= half;
      }
      for (size_t l = 0; l < lanes; ++l) at[first + l] = base[l] + (list[base[l]]->size() > size[l]);
    }
  }
  list.resize(old + count);
  size_t end = old;  // old nodes [at[i], end) move back by i + 1
  for (size_t i = count; i-- > 0;) {
    std::move_backward(list.begin() + static_cast<ptrdiff_t>(at[i]), list.begin() + static_cast<ptrdiff_t>(end),
                       list.begin() + static_cast<ptrdiff_t>(end + i + 1));
    list[at[i] + i] = arranged[i];
    end = at[i];
  }
}

}  // namespace twinsift::large
