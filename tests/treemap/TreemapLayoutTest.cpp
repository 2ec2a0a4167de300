// SPDX-License-Identifier: GPL-3.0-or-later
// The squarified layout: areas, overlaps, bounds and aspect ratios on a table
// of sizes; zero sizes and one huge file; whole trees, deep ones included.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "dupengine/FileCategory.h"
#include "largefiles/FileTree.h"
#include "treemap/TreemapLayout.h"

using namespace twinsift;
using treemap::Rect;

namespace {

// Judges rectangles by their geometry, so no exact coordinates are pinned. The first tests give
// treemap::squarify plain lists of sizes and compare areas, overlaps and bounds. The tree tests
// build a large::FileTree by hand, freeze it with TreeSnapshot::take and pass the snapshot to
// layoutTree. Folder sizes are set explicitly and must be in place before the snapshot is taken.
// From a node to its tile the path is snap->find, then layout.tileOf, where kNone means that there
// is no tile.
constexpr double kEps = 1e-6;

// A rectangle that touches the edge counts as inside. The slack on all four sides absorbs
// rounding: a right edge at 400.0000001 still fits bounds that end at 400.
bool inside(const Rect& r, const Rect& bounds) {
  return r.x >= bounds.x - kEps && r.y >= bounds.y - kEps && r.x + r.w <= bounds.x + bounds.w + kEps &&
         r.y + r.h <= bounds.y + bounds.h + kEps;
}

double overlap(const Rect& a, const Rect& b) {
  // Nearer right edge minus farther left edge: the shared width, zero or negative when the two are
  // apart. Spans 0..100 and 100..200 give 100 - 100 = 0, so neighbours that only touch do not
  // overlap.
  const double w = std::min(a.x + a.w, b.x + b.w) - std::max(a.x, b.x);
  const double h = std::min(a.y + a.h, b.y + b.h) - std::max(a.y, b.y);
  // Both must be positive on their own. Rectangles that are apart in both directions have two
  // negative values, whose product would look like a real area.
  return w > 0 && h > 0 ? w * h : 0;
}

// At least 1, and 1 for a square; 600 x 100 gives 6. Both sides must be above zero, so it is only
// applied to cases without zero sizes.
double aspect(const Rect& r) { return std::max(r.w / r.h, r.h / r.w); }

struct SizesCase {
  const char* what;
  std::vector<uint64_t> sizes;
  Rect bounds;
  double maxAspect;  // for every rectangle; 0: not checked
};

// The same seed gives the same list in every run and with every standard library: the engine's
// output is fixed by the standard, which does not hold for the library's distributions.
std::vector<uint64_t> randomSizes(size_t n, uint64_t most, unsigned seed) {
  std::mt19937_64 random(seed);
  std::vector<uint64_t> out(n);
  // The added 1 keeps each size within 1..most, so none is zero and every rectangle has an area to
  // compare.
  for (auto& s : out) s = 1 + random() % most;
  return out;
}

class Squarify : public testing::TestWithParam<SizesCase> {};

TEST_P(Squarify, AreasProportionalWithoutOverlapInsideTheBounds) {
  const SizesCase& c = GetParam();
  const auto rects = treemap::squarify(c.sizes, c.bounds);
  ASSERT_EQ(rects.size(), c.sizes.size());
  // The 0.0 makes the sum run in double. An integer start value would set the type of the sum and
  // could overflow.
  const double total = std::accumulate(c.sizes.begin(), c.sizes.end(), 0.0);
  const double area = c.bounds.w * c.bounds.h;
  double covered = 0;
  for (size_t i = 0; i < rects.size(); ++i) {
    const double expected = area * static_cast<double>(c.sizes[i]) / total;
    // The tolerance is relative, so small rectangles are held as tightly as large ones. In the
    // halves case the sizes add up to 1024 on an area of 60000: 512 expects 30000 within 300, and
    // 1 expects about 58.6 within 0.6.
    EXPECT_NEAR(rects[i].w * rects[i].h, expected, expected * 0.01) << c.what << ": rectangle " << i;
    EXPECT_TRUE(inside(rects[i], c.bounds)) << c.what << ": rectangle " << i;
    if (c.maxAspect > 0) EXPECT_LE(aspect(rects[i]), c.maxAspect) << c.what << ": rectangle " << i;
    covered += rects[i].w * rects[i].h;
    // Compares each pair once, which makes 499,500 comparisons for the 1000 random sizes.
    for (size_t j = 0; j < i; ++j) EXPECT_LT(overlap(rects[i], rects[j]), kEps) << c.what << ": " << i << ", " << j;
  }
  // Far tighter than the check of single rectangles: their errors may reach 1%, but together they
  // must still fill the bounds without a gap.
  EXPECT_NEAR(covered, area, area * 1e-9) << c.what;
}

// Aspect limits are given only where equal sizes make them predictable. 16 sizes on 400 x 400 get
// 10000 each, which is 100 x 100, so the ratio is 1 with a little room for rounding. The test
// names use the index because GoogleTest accepts only letters, digits and underscores there.
INSTANTIATE_TEST_SUITE_P(
    Table, Squarify,
    testing::Values(SizesCase{"16 equal sizes in a square: a 4 x 4 grid", std::vector<uint64_t>(16, 7), {0, 0, 400, 400}, 1.0 + 1e-9},
                    SizesCase{"12 equal sizes in 4:3", std::vector<uint64_t>(12, 1000), {10, 20, 400, 300}, 1.5},
                    SizesCase{"6 equal sizes in a wide strip", std::vector<uint64_t>(6, 5), {0, 0, 600, 100}, 1.0 + 1e-9},
                    SizesCase{"halves, quarters, ...", {512, 256, 128, 64, 32, 16, 8, 4, 2, 1, 1}, {0, 0, 300, 200}, 0},
                    SizesCase{"sizes out of order", {3, 50, 1, 20, 7, 7, 90}, {5, 5, 250, 250}, 0},
                    SizesCase{"1000 random sizes", randomSizes(1000, 1 << 20, 1), {0, 0, 1200, 800}, 0},
                    SizesCase{"a single size", {42}, {3, 4, 50, 70}, 0}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(Squarify, ZeroSizesGetNothingAndTheRestFillsTheBounds) {
  const Rect bounds{0, 0, 200, 100};
  const std::vector<uint64_t> sizes{0, 300, 0, 100, 0};
  const auto rects = treemap::squarify(sizes, bounds);
  double covered = 0;
  for (size_t i = 0; i < sizes.size(); ++i) {
    const double a = rects[i].w * rects[i].h;
    // Exactly zero, without tolerance. The zero sizes still have an entry in the result, which
    // keeps its indices in step with the input.
    if (sizes[i] == 0) EXPECT_EQ(a, 0) << i;
    covered += a;
  }
  // 300 of 400 is three quarters of the 200 x 100 bounds: 15000 of 20000.
  EXPECT_NEAR(rects[1].w * rects[1].h, 15000, 1e-6);
  EXPECT_NEAR(covered, 20000, 1e-6);
  // Nothing but zeros: nothing to draw, and no division by zero.
  for (const Rect& r : treemap::squarify({0, 0, 0}, bounds)) EXPECT_EQ(r.w * r.h, 0);
}

TEST(Squarify, OneHugeFileAmongTinyOnes) {
  const Rect bounds{0, 0, 1000, 1000};
  std::vector<uint64_t> sizes{uint64_t{1} << 50};
  for (int i = 0; i < 50; ++i) sizes.push_back(1);
  const auto rects = treemap::squarify(sizes, bounds);
  EXPECT_NEAR(rects[0].w * rects[0].h, 1e6, 1e-3);
  // About 8.9e-10 for each one-byte file. The sum of 2^50 + 50 is below 2^53, so the conversion to
  // double is exact.
  const double tiny = 1e6 / static_cast<double>((uint64_t{1} << 50) + 50);
  for (size_t i = 1; i < rects.size(); ++i) {
    EXPECT_NEAR(rects[i].w * rects[i].h, tiny, tiny * 0.01) << i;
    EXPECT_TRUE(inside(rects[i], bounds)) << i;
    EXPECT_LT(overlap(rects[i], rects[0]), 1e-9) << i;
  }
}

// --- whole trees -----------------------------------------------------------

// A folder of files (size each) under `father`, its size their sum.
large::FileNode* folder(large::FileTree& tree, large::FileNode* father, const std::string& name,
                        const std::vector<std::pair<std::string, uint64_t>>& files) {
  // A null father puts the folder at the top level. The node has to exist before its files, which
  // name it as their father.
  large::FileNode* f = tree.makeNode(name, true, father);
  tree.insertSorted(f);
  uint64_t sum = 0;
  for (const auto& [n, s] : files) {
    tree.insertSorted(tree.makeNode(n, false, f, s));
    sum += s;
  }
  // Covers only the files listed here. A caller that nests one folder in another adds the inner
  // sum to the outer folder itself.
  tree.setSize(f, sum);
  return f;
}

TEST(TreemapLayout, TilesNestInsideTheirFoldersAndPointsFindTheInnermost) {
  auto tree = std::make_shared<large::FileTree>();
  large::FileNode* videos = folder(*tree, nullptr, "Videos", {{"a.mkv", 6000}, {"b.mp4", 3000}});
  large::FileNode* sub = folder(*tree, videos, "old", {{"c.avi", 1000}, {"empty", 0}});
  // 9000 of its own files plus 1000 from "old" makes 10000.
  tree->setSize(videos, videos->size() + sub->size());
  tree->insertSorted(tree->makeNode("notes.txt", false, nullptr, 2000));
  tree->insertSorted(tree->makeNode("zero", false, nullptr, 0));

  const auto snap = treemap::TreeSnapshot::take(tree);
  // Files of size zero count too: a.mkv, b.mp4, c.avi, empty, notes.txt and zero. The root is item
  // 0 and is not among the two folders.
  EXPECT_EQ(snap->files(), 6u);
  EXPECT_EQ(snap->folders(), 2u);
  EXPECT_EQ(snap->item(0).size, 12000u);
  // Children are sorted with the largest first, so index 0 is c.avi and not "empty". Likewise
  // nodes()[1] is notes.txt, after Videos.
  const uint32_t c = snap->find(sub->children()[0]);
  ASSERT_NE(c, treemap::TreeSnapshot::kNone);
  EXPECT_EQ(snap->item(c).kind, dup::kVideos);
  EXPECT_EQ(snap->item(snap->find(tree->nodes()[1])).kind, dup::kDocuments);

  treemap::LayoutOptions options;
  options.header = 14;
  const auto layout = treemap::layoutTree(*snap, 0, 600, 400, options);
  // Every tile inside the tile of its folder, siblings apart; zero sizes have none.
  for (size_t t = 0; t < layout.tiles.size(); ++t) {
    const auto& tile = layout.tiles[t];
    const uint32_t parent = snap->item(tile.item).parent;
    EXPECT_NE(snap->item(tile.item).size, 0u) << t;
    if (parent == treemap::TreeSnapshot::kNone) continue;
    const auto& p = layout.tiles[layout.tileOf[parent]];
    EXPECT_TRUE(inside({tile.x, tile.y, tile.w, tile.h}, {p.x, p.y, p.w, p.h})) << t;
    // The range of tiles that belongs to a child must not reach past the range of its folder.
    EXPECT_LE(tile.end, p.end) << t;
  }
  EXPECT_EQ(layout.tileOf[snap->find(tree->nodes().back())], treemap::TreeSnapshot::kNone);  // "zero"
  // The centre of each file's tile finds that file.
  for (const large::FileNode* file : {videos->children()[0], sub->children()[0], tree->nodes()[1]}) {
    const auto& tile = layout.tiles[layout.tileOf[snap->find(file)]];
    EXPECT_EQ(layout.tiles[layout.tileAt(tile.x + tile.w / 2, tile.y + tile.h / 2)].item, snap->find(file));
  }
  // The big folder got a strip for its name.
  EXPECT_TRUE(layout.tiles[layout.tileOf[snap->find(videos)]].hasHeader);

  // Zoomed into "old": it fills the whole rectangle.
  const auto zoomed = treemap::layoutTree(*snap, snap->find(sub), 300, 200, options);
  // Stops here when there are no tiles, because the next line reads the first one.
  ASSERT_FALSE(zoomed.tiles.empty());
  EXPECT_EQ(zoomed.tiles[0].w, 300);
  // The file "empty" lies in this folder as well, but its size of zero gives it no tile.
  EXPECT_EQ(zoomed.tiles.size(), 2u);  // "old" and c.avi
}

TEST(TreemapLayout, SnapshotKeepsTheTreeAsItWas) {
  auto tree = std::make_shared<large::FileTree>();
  large::FileNode* f = folder(*tree, nullptr, "f", {{"x", 10}});
  const auto before = treemap::TreeSnapshot::take(tree);
  tree->insertSorted(tree->makeNode("y", false, f, 30));
  tree->setSize(f, 40);
  const auto after = treemap::TreeSnapshot::take(tree);
  EXPECT_GT(after->generation(), before->generation());
  EXPECT_EQ(before->item(0).size, 10u);
  // The root, "f" and "x". The file "y" and the new size of 40 came later and must show only in
  // the second snapshot.
  EXPECT_EQ(before->items().size(), 3u);
  EXPECT_EQ(after->item(0).size, 40u);
  EXPECT_EQ(after->items().size(), 4u);
}

TEST(TreemapLayout, AVeryDeepTreeAndABigFlatFolder) {
  auto tree = std::make_shared<large::FileTree>();
  // 12,000 folders, one in the other, with a file at the bottom.
  large::FileNode* f = nullptr;
  std::vector<large::FileNode*> chain;
  // Deep enough that code which calls itself once per level would risk running out of stack.
  for (int depth = 0; depth < 12000; ++depth) {
    f = tree->makeNode("d", true, f);
    tree->insertSorted(f);
    chain.push_back(f);
  }
  tree->insertSorted(tree->makeNode("bottom", false, f, 100));
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) tree->setSize(*it, 100);
  // Beside it, a flat folder of 200,000 files.
  large::FileNode* flat = tree->makeNode("flat", true, nullptr);
  tree->insertSorted(flat);
  std::vector<large::FileNode*> files;
  // Sizes run from 1 to 1000 and repeat, so each occurs 200 times and the sort meets many ties.
  for (int i = 0; i < 200000; ++i) files.push_back(tree->makeNode("f" + std::to_string(i), false, flat, 1 + i % 1000));
  // The list that holds the children of "flat": the files inserted through it are read back below
  // with flat->children().
  auto& list = tree->listOf(files.front());
  large::FileTree::insertAllSorted(list, files);
  uint64_t sum = 0;
  for (const auto* n : flat->children()) sum += n->size();
  tree->setSize(flat, sum);

  const auto snap = treemap::TreeSnapshot::take(tree);
  EXPECT_EQ(snap->files(), 200001u);
  EXPECT_EQ(snap->folders(), 12001u);
  const auto layout = treemap::layoutTree(*snap, 0, 1000, 700);
  ASSERT_FALSE(layout.tiles.empty());
  // The chain holds 100 of 100,100,100 bytes, about 0.7 of the 700,000 square units. Its innermost
  // folder may be too small for a tile of its own, yet some tile must stand for it.
  EXPECT_NE(layout.tileShowing(*snap, snap->find(chain.back())), treemap::TreeSnapshot::kNone);
  // Starts as all zeros, so a pixel that shadeTiles leaves out keeps a top byte of 0 and fails the
  // last check.
  std::vector<uint32_t> pixels(1000 * 700);
  treemap::shadeTiles(*snap, layout, pixels.data(), 1000, 700, 1000);
  EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](uint32_t p) { return (p >> 24) == 0xFF; }));
}

}  // namespace
