// SPDX-License-Identifier: GPL-3.0-or-later
#include "treemap/TreemapLayout.h"

#include <sys/mman.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <new>
#include <cmath>
#include <limits>
#include <mutex>
#include <numeric>

#include "dupengine/FileCategory.h"

namespace twinsift::treemap {
namespace {

// Lays out sizes[0..n) (largest first) into `r`, `total` bytes filling the
// whole of it (total may exceed the sum: the rest of `r` stays empty).
// Thicknesses and lengths come from byte ratios of what is left, so that the
// last row ends exactly at the far edge however small it is.
template <typename SizeAt>
void squarifyInto(size_t n, SizeAt sizeAt, double total, Rect r, Rect* out) {
  size_t i = 0;
  double remaining = total;
  while (i < n) {
    const double side = std::min(r.w, r.h);
    if (sizeAt(i) == 0 || side <= 0 || remaining <= 0) break;
    // Grow the row while that makes its worst aspect ratio better.
    const double scale = r.w * r.h / remaining;
    const double side2 = side * side;
    const double largest = static_cast<double>(sizeAt(i)) * scale;
    double sum = 0, worst = std::numeric_limits<double>::infinity();
    uint64_t bytes = 0;
    size_t j = i;
    while (j < n && sizeAt(j) > 0) {
      const double a = static_cast<double>(sizeAt(j)) * scale;
      const double s = sum + a;
      const double ratio = std::max(side2 * largest / (s * s), (s * s) / (side2 * a));
      if (j > i && ratio > worst) break;
      worst = ratio;
      sum = s;
      bytes += sizeAt(j);
      ++j;
    }
    // The row lies along the shorter side.
    const bool column = r.w >= r.h;
    const double share = std::min(1.0, static_cast<double>(bytes) / remaining);
    const double thick = (column ? r.w : r.h) * share;
    double at = 0;
    for (size_t k = i; k < j; ++k) {
      const double length = side * static_cast<double>(sizeAt(k)) / static_cast<double>(bytes);
      if (column)
        out[k] = {r.x, r.y + at, thick, length};
      else
        out[k] = {r.x + at, r.y, length, thick};
      at += length;
    }
    if (column) {
      r.x += thick;
      r.w = std::max(0.0, r.w - thick);
    } else {
      r.y += thick;
      r.h = std::max(0.0, r.h - thick);
    }
    remaining -= static_cast<double>(bytes);
    i = j;
  }
  for (; i < n; ++i) out[i] = {r.x, r.y, 0, 0};
}

// A ridge of height h over [a, b] added to a cushion's surface (s1, s2).
void addRidge(double a, double b, double h, float& s1, float& s2) {
  if (b - a <= 0) return;
  s1 += static_cast<float>(4 * h * (b + a) / (b - a));
  s2 -= static_cast<float>(4 * h / (b - a));
}

uint32_t scaled(uint32_t colour, double f) {
  auto channel = [&](int shift) {
    const double v = static_cast<double>((colour >> shift) & 0xFF) * f;
    return static_cast<uint32_t>(std::clamp(v, 0.0, 255.0)) << shift;
  };
  return 0xFF000000u | channel(16) | channel(8) | channel(0);
}

// The pixels whose centres lie in [from, from + length).
void pixelSpan(double from, double length, int limit, int& first, int& last) {
  first = std::max(0, static_cast<int>(std::ceil(from - 0.5)));
  last = std::min(limit, static_cast<int>(std::ceil(from + length - 0.5)));
}

}  // namespace

namespace {
constexpr size_t kHugePage = size_t{2} << 20;
}  // namespace

template <typename T>
void* LargeArrayAllocator<T>::allocateBytes(size_t bytes) {
  if (bytes < 2 * kHugePage) return ::operator new(bytes);
  void* p = std::aligned_alloc(kHugePage, (bytes + kHugePage - 1) / kHugePage * kHugePage);
  if (!p) throw std::bad_alloc();
  ::madvise(p, bytes, MADV_HUGEPAGE);
  return p;
}

template <typename T>
void LargeArrayAllocator<T>::freeBytes(void* p, size_t bytes) {
  if (bytes < 2 * kHugePage)
    ::operator delete(p);
  else
    std::free(p);
}

template struct LargeArrayAllocator<TreeSnapshot::Item>;

std::vector<Rect> squarify(const std::vector<uint64_t>& sizes, const Rect& bounds) {
  std::vector<size_t> order(sizes.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return sizes[a] > sizes[b]; });
  double total = 0;
  for (uint64_t s : sizes) total += static_cast<double>(s);
  std::vector<Rect> sorted(sizes.size());
  squarifyInto(
      order.size(), [&](size_t k) { return sizes[order[k]]; }, total, bounds, sorted.data());
  std::vector<Rect> out(sizes.size());
  for (size_t k = 0; k < order.size(); ++k) out[order[k]] = sorted[k];
  return out;
}

// --- snapshot ----------------------------------------------------------------

std::shared_ptr<const TreeSnapshot> TreeSnapshot::take(std::shared_ptr<const large::FileTree> tree) {
  auto snap = std::make_shared<TreeSnapshot>();
  auto& items = snap->m_items;
  // The room first, outside the mutex the scan waits for.
  {
    size_t nodes;
    {
      std::lock_guard lock(tree->mutex());
      nodes = tree->nodeCount();
    }
    items.reserve(nodes + nodes / 64 + 64);
  }
  size_t count = 0;
  auto add = [&](const Item& item) {
    items.push_back(item);
    ++count;
  };
  // Names never change: the kinds need no lock. An extension is at most 7
  // bytes, so the last 8 of a name tell.
  size_t kinded = 1;
  auto findKinds = [&] {
    for (; kinded < count; ++kinded) {
      Item& it = items[kinded];
      if (it.kind == kFolder) {
        ++snap->m_folders;
        continue;
      }
      ++snap->m_files;
      const std::string_view tail(it.nameEnd - it.tail, it.tail);
      const size_t dot = tail.rfind('.');
      it.kind = static_cast<uint8_t>(dot == std::string_view::npos ? dup::kOthers
                                                                   : dup::categoryCodeForExtension(tail.substr(dot + 1)));
    }
  };
  // Under the mutex a stretch at a time, so that neither the scan nor the
  // window waits long: each list is copied whole, but sizes and lists may
  // move on between stretches while a scan runs. Between two stretches the
  // kinds of what was copied are found, which leaves the others time to take
  // the mutex. The generation is the one at the start, so a change during
  // the copy still shows as a new one.
  constexpr size_t kStretch = 32768;
  std::unique_lock lock(tree->mutex());
  auto since = std::chrono::steady_clock::now();
  snap->m_generation = tree->generation();
  add({nullptr, tree->totalSize(), kNone, 1, 0, kFolder, 0, nullptr});
  // Breadth first: the children of every item lie side by side.
  size_t copied = 0;
  for (size_t i = 0; i < count; ++i) {
    const large::FileNode* owner = items[i].node;
    if (owner && items[i].kind != kFolder) continue;
    if (copied >= kStretch) {
      snap->held(since);
      lock.unlock();
      findKinds();
      lock.lock();
      since = std::chrono::steady_clock::now();
      copied = 0;
    }
    const auto& list = owner ? owner->children() : tree->nodes();
    items[i].firstChild = static_cast<uint32_t>(count);
    items[i].childCount = static_cast<uint32_t>(list.size());
    for (const large::FileNode* c : list) {
      const std::string_view name = c->name();
      add({c, c->size(), static_cast<uint32_t>(i), kNone, 0, c->isDirectory() ? kFolder : kFile,
           static_cast<uint8_t>(std::min<size_t>(name.size(), 8)), name.data() + name.size()});
    }
    copied += list.size() + 1;
  }
  snap->held(since);
  lock.unlock();
  findKinds();
  snap->m_tree = std::move(tree);
  return snap;
}

void TreeSnapshot::held(std::chrono::steady_clock::time_point since) {
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
  m_lockedMs += ms;
  m_longestLockMs = std::max(m_longestLockMs, ms);
}

uint32_t TreeSnapshot::find(const large::FileNode* node) const {
  if (!node) return 0;
  std::vector<const large::FileNode*> chain;
  for (const large::FileNode* n = node; n; n = n->father()) chain.push_back(n);
  uint32_t at = 0;
  for (size_t k = chain.size(); k-- > 0;) {
    const Item& folder = m_items[at];
    uint32_t found = kNone;
    for (uint32_t c = folder.firstChild; c < folder.firstChild + folder.childCount; ++c)
      if (m_items[c].node == chain[k]) {
        found = c;
        break;
      }
    if (found == kNone) return kNone;
    at = found;
  }
  return at;
}

std::string TreeSnapshot::path(uint32_t item) const {
  if (item == 0 || item >= m_items.size()) return std::string(m_tree->rootPath());
  return m_items[item].node->path();
}

// --- layout ------------------------------------------------------------------

uint32_t Layout::tileAt(double x, double y) const {
  if (tiles.empty()) return TreeSnapshot::kNone;
  auto inside = [&](const Tile& t) { return x >= t.x && y >= t.y && x < t.x + t.w && y < t.y + t.h; };
  if (!inside(tiles[0])) return TreeSnapshot::kNone;
  uint32_t t = 0;
  for (;;) {
    uint32_t c = t + 1;
    while (c < tiles[t].end && !inside(tiles[c])) c = tiles[c].end;
    if (c >= tiles[t].end) return t;
    t = c;
  }
}

uint32_t Layout::tileShowing(const TreeSnapshot& snapshot, uint32_t item) const {
  while (item != TreeSnapshot::kNone && item < tileOf.size()) {
    if (tileOf[item] != TreeSnapshot::kNone) return tileOf[item];
    item = snapshot.item(item).parent;
  }
  return TreeSnapshot::kNone;
}

Layout layoutTree(const TreeSnapshot& snapshot, uint32_t root, double width, double height,
                  const LayoutOptions& options) {
  Layout layout;
  layout.root = root;
  layout.width = width;
  layout.height = height;
  layout.header = options.header;
  layout.tileOf.assign(snapshot.items().size(), TreeSnapshot::kNone);
  if (root >= snapshot.items().size() || width < options.minSide || height < options.minSide) return layout;

  struct Pending {
    uint32_t item, parentTile, depth;
    Rect rect;
    float cushion[4];
  };
  std::vector<Pending> stack;
  std::vector<uint32_t> parentTile;
  std::vector<Rect> rects;
  stack.push_back({root, TreeSnapshot::kNone, 0, {0, 0, width, height}, {0, 0, 0, 0}});
  const auto& items = snapshot.items();
  while (!stack.empty()) {
    const Pending p = stack.back();
    stack.pop_back();
    const auto& item = items[p.item];
    Tile tile{static_cast<float>(p.rect.x), static_cast<float>(p.rect.y), static_cast<float>(p.rect.w),
              static_cast<float>(p.rect.h), p.item, 0, p.depth, {p.cushion[0], p.cushion[1], p.cushion[2], p.cushion[3]},
              false};
    const double h = options.ridge * std::pow(options.ridgeFactor, p.depth);
    addRidge(p.rect.x, p.rect.x + p.rect.w, h, tile.cushion[0], tile.cushion[1]);
    addRidge(p.rect.y, p.rect.y + p.rect.h, h, tile.cushion[2], tile.cushion[3]);
    const auto index = static_cast<uint32_t>(layout.tiles.size());
    layout.tileOf[p.item] = index;
    parentTile.push_back(p.parentTile);

    // The folder's contents, in what its frame and name strip leave.
    Rect inner = p.rect;
    if (item.childCount && p.depth > 0) {
      if (options.header > 0 && inner.w >= options.headerMinWidth && inner.h >= 3 * options.header) {
        tile.hasHeader = true;
        inner = {inner.x + options.padding, inner.y + options.header, inner.w - 2 * options.padding,
                 inner.h - options.header - options.padding};
      } else if (std::min(inner.w, inner.h) >= 12 * options.padding) {
        inner = {inner.x + options.padding, inner.y + options.padding, inner.w - 2 * options.padding,
                 inner.h - 2 * options.padding};
      }
    }
    layout.tiles.push_back(tile);
    if (!item.childCount || inner.w < options.minSide || inner.h < options.minSide) continue;

    uint64_t sum = 0;
    for (uint32_t c = 0; c < item.childCount; ++c) sum += items[item.firstChild + c].size;
    // A folder still being counted may hold more than its entries so far
    // show, or (a step behind) less: the larger fills the frame.
    const double total = static_cast<double>(std::max(sum, item.size));
    rects.resize(item.childCount);
    squarifyInto(
        item.childCount, [&](size_t k) { return items[item.firstChild + k].size; }, total, inner, rects.data());
    // Pushed last to first, so that the largest comes out first.
    for (uint32_t c = item.childCount; c-- > 0;) {
      const Rect& r = rects[c];
      if (r.w < options.minSide || r.h < options.minSide) continue;
      stack.push_back({item.firstChild + c, index, p.depth + 1, r,
                       {tile.cushion[0], tile.cushion[1], tile.cushion[2], tile.cushion[3]}});
    }
  }
  // Each tile's contents end where the next tile of its own folder or above begins.
  std::vector<uint32_t> count(layout.tiles.size(), 1);
  for (size_t t = layout.tiles.size(); t-- > 1;) count[parentTile[t]] += count[t];
  for (size_t t = 0; t < layout.tiles.size(); ++t) layout.tiles[t].end = static_cast<uint32_t>(t + count[t]);
  return layout;
}

// --- shading -----------------------------------------------------------------

uint32_t kindColour(uint8_t kind) {
  switch (kind) {
    case dup::kDocuments: return 0xFF5A86E0;
    case dup::kMusic: return 0xFFEE9440;
    case dup::kVideos: return 0xFFE05664;
    case dup::kArchives: return 0xFF9A72D2;
    case dup::kPictures: return 0xFF46B67C;
    case dup::kOthers: return 0xFF9DB0CC;
    default: return 0xFF97A0B2;  // folders (drawn whole when their contents are too small)
  }
}

void shadeTiles(const TreeSnapshot& snapshot, const Layout& layout, uint32_t* pixels, int width, int height,
                int stride) {
  constexpr uint32_t kBackground = 0xFFF4F6FA;
  constexpr uint32_t kFrame = 0xFFB4BBC8;   // a folder around its contents (and what is too small to draw)
  constexpr uint32_t kHeader = 0xFFE6E9F0;  // the strip with a folder's name
  for (int y = 0; y < height; ++y) std::fill_n(pixels + static_cast<size_t>(y) * stride, width, kBackground);
  // The light comes from the upper left, a little from the front.
  const double norm = std::sqrt(1.0 + 4.0 + 100.0);
  const double lx = -1.0 / norm, ly = -2.0 / norm, lz = 10.0 / norm;
  constexpr double kAmbient = 0.4, kDiffuse = 0.72;
  for (size_t t = 0; t < layout.tiles.size(); ++t) {
    const Tile& tile = layout.tiles[t];
    int x0, x1, y0, y1;
    pixelSpan(tile.x, tile.w, width, x0, x1);
    pixelSpan(tile.y, tile.h, height, y0, y1);
    if (x0 >= x1 || y0 >= y1) continue;
    const bool leaf = tile.end == t + 1;
    if (!leaf) {
      int h0 = y0, h1 = y0;
      if (tile.hasHeader) pixelSpan(tile.y, layout.header - 1, height, h0, h1);
      for (int y = y0; y < y1; ++y) std::fill(pixels + static_cast<size_t>(y) * stride + x0,
                                              pixels + static_cast<size_t>(y) * stride + x1,
                                              y < h1 ? kHeader : kFrame);
      continue;
    }
    const uint32_t colour = kindColour(snapshot.item(tile.item).kind);
    const double s1x = tile.cushion[0], s2x = tile.cushion[1], s1y = tile.cushion[2], s2y = tile.cushion[3];
    for (int y = y0; y < y1; ++y) {
      const double py = y + 0.5;
      const double ny = -(2 * s2y * py + s1y);
      uint32_t* row = pixels + static_cast<size_t>(y) * stride;
      for (int x = x0; x < x1; ++x) {
        const double px = x + 0.5;
        const double nx = -(2 * s2x * px + s1x);
        const double cosa = (nx * lx + ny * ly + lz) / std::sqrt(nx * nx + ny * ny + 1.0);
        row[x] = scaled(colour, kAmbient + kDiffuse * std::max(0.0, cosa));
      }
    }
  }
}

}  // namespace twinsift::treemap
