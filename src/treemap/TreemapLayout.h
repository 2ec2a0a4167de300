// SPDX-License-Identifier: GPL-3.0-or-later
// The Large File Finder's map of the space: a squarified treemap with cushion
// shading (no Qt).
//
//   TreeSnapshot   a copy of a FileTree's lists and sizes at one generation,
//                  taken under the tree's mutex, read without it afterwards
//   squarify()     one list of sizes into one rectangle
//   layoutTree()   a whole (sub)tree into a rectangle: the tiles, folders
//                  before their contents
//   shadeTiles()   the tiles' cushions into 32-bit ARGB pixels
//
// All of it runs on any thread; a snapshot and a layout are values that one
// thread makes and hands over whole.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "largefiles/FileTree.h"

namespace twinsift::treemap {

struct Rect {
  double x = 0, y = 0, w = 0, h = 0;
  bool contains(double px, double py) const { return px >= x && py >= y && px < x + w && py < y + h; }
};

// Lays out `sizes` (any order) in `bounds`, each rectangle's area
// proportional to its size, rows along the shorter side so that the
// rectangles come out as square as they can (Bruls, Huizing, van Wijk). One
// rectangle per size, in the order given; a size of 0 gets an empty
// rectangle at the bounds' corner.
std::vector<Rect> squarify(const std::vector<uint64_t>& sizes, const Rect& bounds);

// The kind of an item, which gives its colour: the duplicate finder's file
// categories (dup::FileCategory, 1-6) and folders.
enum Kind : uint8_t { kFolder = 0, kFile = 0xFF /* while the category is not known yet */ };

// Memory for the large arrays of a map: a million items fault in as a few
// huge pages instead of ten thousand small ones (the copy runs under the
// tree's mutex).
template <typename T>
struct LargeArrayAllocator {
  using value_type = T;
  LargeArrayAllocator() = default;
  template <typename U>
  LargeArrayAllocator(const LargeArrayAllocator<U>&) {}
  T* allocate(size_t n) { return static_cast<T*>(allocateBytes(n * sizeof(T))); }
  void deallocate(T* p, size_t n) { freeBytes(p, n * sizeof(T)); }
  template <typename U>
  bool operator==(const LargeArrayAllocator<U>&) const { return true; }

 private:
  static void* allocateBytes(size_t bytes);
  static void freeBytes(void* p, size_t bytes);
};

class TreeSnapshot {
 public:
  static constexpr uint32_t kNone = UINT32_MAX;
  struct Item {
    const large::FileNode* node;  // nullptr for the chosen folder (item 0)
    uint64_t size;
    uint32_t parent;      // kNone for item 0
    uint32_t firstChild;  // the children are items firstChild .. firstChild + childCount - 1, largest first
    uint32_t childCount;
    uint8_t kind;         // kFolder or a dup::FileCategory
    uint8_t tail;         // bytes of the name before nameEnd that may hold the extension
    const char* nameEnd;  // end of the node's name (names never change)
  };

  // Copies the tree (takes its mutex a stretch at a time while it reads the
  // lists and sizes: each list is copied whole; while a scan runs, sizes may
  // be a step apart between lists). Item 0 is the chosen folder with the
  // tree's total.
  static std::shared_ptr<const TreeSnapshot> take(std::shared_ptr<const large::FileTree> tree);

  using Items = std::vector<Item, LargeArrayAllocator<Item>>;
  const Items& items() const { return m_items; }
  const Item& item(uint32_t i) const { return m_items[i]; }
  uint64_t generation() const { return m_generation; }
  uint64_t files() const { return m_files; }
  uint64_t folders() const { return m_folders; }
  const std::shared_ptr<const large::FileTree>& tree() const { return m_tree; }
  // How long the copy held the tree's mutex (ms, all stretches), which the
  // scan and the window wait for.
  double lockedMs() const { return m_lockedMs; }
  double longestLockMs() const { return m_longestLockMs; }
  // The item of a node (found through its folders), kNone when the snapshot
  // does not hold it; nullptr gives 0.
  uint32_t find(const large::FileNode* node) const;
  // Path of an item (the chosen folder's for item 0).
  std::string path(uint32_t item) const;

 private:
  std::shared_ptr<const large::FileTree> m_tree;  // keeps the nodes alive
  Items m_items;
  uint64_t m_generation = 0;
  uint64_t m_files = 0, m_folders = 0;
  double m_lockedMs = 0, m_longestLockMs = 0;
  void held(std::chrono::steady_clock::time_point since);
};

struct Tile {
  float x, y, w, h;
  uint32_t item;     // in the snapshot
  uint32_t end;      // the first tile after this one's contents
  uint32_t depth;    // 0: the root of the layout
  float cushion[4];  // surface of the cushion: s1x, s2x, s1y, s2y
  bool hasHeader;    // a folder with a strip for its name at its top
};

struct LayoutOptions {
  // Height of the strip above a folder's contents, where its name goes; only
  // folders at least 3 strips high and headerMinWidth wide get one.
  double header = 0;
  double headerMinWidth = 48;
  // Gap between a folder's frame and its contents.
  double padding = 1;
  // Tiles smaller than this (either side, pixels) are not made: their space
  // shows as their folder.
  double minSide = 1;
  // Height of the outermost ridge of the cushions, and the factor each level
  // down takes of it.
  double ridge = 0.5, ridgeFactor = 0.75;
};

struct Layout {
  std::vector<Tile> tiles;        // preorder: a folder, then its contents
  std::vector<uint32_t> tileOf;   // tile of each snapshot item, TreeSnapshot::kNone for none
  uint32_t root = 0;              // item laid out in the whole rectangle
  double width = 0, height = 0;
  double header = 0;              // height of a folder's name strip (LayoutOptions::header)

  // The innermost tile at a point, kNone for none.
  uint32_t tileAt(double x, double y) const;
  // The tile that shows an item: its own, else its nearest folder's.
  uint32_t tileShowing(const TreeSnapshot& snapshot, uint32_t item) const;
};

// Lays out item `root` of the snapshot and everything below it in a
// width × height rectangle at (0, 0).
Layout layoutTree(const TreeSnapshot& snapshot, uint32_t root, double width, double height,
                  const LayoutOptions& options = {});

// Colour of a kind (0xAARRGGBB, opaque).
uint32_t kindColour(uint8_t kind);

// Fills `pixels` (width × height, rows `stride` pixels apart, 0xAARRGGBB)
// with the layout: every folder flat, every tile without tiles inside it as a
// shaded cushion, the lit side to the upper left.
void shadeTiles(const TreeSnapshot& snapshot, const Layout& layout, uint32_t* pixels, int width, int height,
                int stride);

}  // namespace twinsift::treemap
