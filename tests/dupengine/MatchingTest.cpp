// SPDX-License-Identifier: GPL-3.0-or-later
// Which files form a group: equal size, head CRC, whole-file CRC and bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>

#include "EngineSupport.h"
#include "dupengine/ContentGrouper.h"
#include "dupengine/FileReader.h"
#include "dupengine/algorithm.h"
#include "dupengine/crc.h"
#include "support/TestSupport.h"

using namespace twinsift;
using namespace twinsift::dup;
using twinsift::test::randomText;
using twinsift::test::TempDir;

namespace {

// CRC register with start value 0: linear in the bytes, so the CRC of
// a ^ b of one length is crc0(a) ^ crc0(b)'s difference.
uint64_t crc0(const std::string& s) {
  static std::array<uint64_t, 256> table = [] {
    std::array<uint64_t, 256> t{};
    for (uint64_t i = 0; i < 256; ++i) {
      uint64_t v = i;
      for (int k = 0; k < 8; ++k) v = (v & 1) ? (v >> 1) ^ 0x95AC9329AC4BC9B5ull : v >> 1;
      t[i] = v;
    }
    return t;
  }();
  uint64_t v = 0;
  for (unsigned char c : s) v = table[(v ^ c) & 0xFF] ^ (v >> 8);
  return v;
}

// B = A with byte `flip` changed and the 8 bytes at `fix` chosen so that the
// CRC-64 of B equals A's: solve the 64 linear equations over GF(2).
std::string collidingTwin(const std::string& a, size_t flip, size_t fix) {
  std::string diff(a.size(), '\0');
  diff[flip] = 0x5A;
  uint64_t target = crc0(diff);
  std::array<uint64_t, 64> col;
  for (int j = 0; j < 64; ++j) {
    std::string unit(a.size(), '\0');
    unit[fix + j / 8] = static_cast<char>(1 << (j % 8));
    col[j] = crc0(unit);
  }
  // Gaussian elimination: rows are the 64 result bits, columns the 64 unknowns.
  std::array<uint64_t, 64> rows{};  // bit j of rows[r] = bit r of col[j]
  std::array<int, 64> rhs{};
  for (int r = 0; r < 64; ++r) {
    for (int j = 0; j < 64; ++j) rows[r] |= ((col[j] >> r) & 1) << j;
    rhs[r] = (target >> r) & 1;
  }
  std::array<int, 64> pivotRow;
  pivotRow.fill(-1);
  int r = 0;
  for (int j = 0; j < 64 && r < 64; ++j) {
    int p = r;
    while (p < 64 && !((rows[p] >> j) & 1)) ++p;
    if (p == 64) continue;
    std::swap(rows[p], rows[r]);
    std::swap(rhs[p], rhs[r]);
    for (int q = 0; q < 64; ++q) {
      if (q != r && ((rows[q] >> j) & 1)) {
        rows[q] ^= rows[r];
        rhs[q] ^= rhs[r];
      }
    }
    pivotRow[j] = r++;
  }
  std::string b = a;
  b[flip] = static_cast<char>(b[flip] ^ 0x5A);
  for (int j = 0; j < 64; ++j) {
    if (pivotRow[j] >= 0 && rhs[pivotRow[j]]) b[fix + j / 8] = static_cast<char>(b[fix + j / 8] ^ (1 << (j % 8)));
  }
  return b;
}

}  // namespace

// Two files per row: identical, or differing in one byte.
TEST(Matching, OneDifferingByteSplitsTheGroup) {
  struct Row {
    size_t size;
    long differAt;  // -1: identical
    size_t groups;
  } rows[] = {
      {500, -1, 1},         {500, 0, 0},          {2048, 1023, 0},       {2048, 1024, 0}, {2048, 2047, 0},
      {1024, -1, 1},        {1024, 1023, 0},      {(5u << 20) + 3, -1, 1}, {(5u << 20) + 3, (5 << 20) + 2, 0},
      {(5u << 20) + 3, 200000, 0}, {1, -1, 1},     {0, -1, 0},
  };
  for (const auto& row : rows) {
    TempDir dir;
    std::string a = randomText(row.size, static_cast<unsigned>(row.size));
    std::string b = a;
    if (row.differAt >= 0) b[static_cast<size_t>(row.differAt)] ^= 1;
    dir.write("a", a);
    dir.write("b", b);
    EXPECT_EQ(test::engineGroups(dir.path()).size(), row.groups) << row.size << " " << row.differAt;
  }
}

TEST(Matching, CrcCollisionIsNoGroup) {
  TempDir dir;
  std::string a = randomText(4096, 7);
  std::string b = collidingTwin(a, 2000, 3000);
  ASSERT_EQ(a.size(), b.size());
  ASSERT_NE(a, b);
  ASSERT_EQ(a.substr(0, 1024), b.substr(0, 1024));
  ASSERT_EQ(crc::crc64(a.data(), 4096), crc::crc64(b.data(), 4096));
  dir.write("a", a);
  dir.write("b", b);
  EXPECT_TRUE(test::engineGroups(dir.path()).empty());

  // With a true copy of each beside them: two groups of two, never one of four.
  dir.write("a2", a);
  dir.write("b2", b);
  auto groups = test::treeGroups(dir.path());
  ASSERT_EQ(groups.size(), 2u);
  for (const auto& g : groups) {
    ASSERT_EQ(g.size(), 2u);
    EXPECT_EQ(test::readFile(g[0]), test::readFile(g[1]));
  }
}

// The groups follow the walk order: [b, c, a] for a, b, c in that order; a
// same-size file that differs joins none.
TEST(Matching, GroupOrderFollowsTheWalk) {
  TempDir dir;
  std::string x = randomText(3000, 1), y = randomText(3000, 2), z = randomText(100, 3);
  dir.write("p/one", x);
  dir.write("q/two", x);
  dir.write("three", x);
  dir.write("other", y);
  dir.write("p/small", z);
  dir.write("small2", z);
  dir.write("lonely", randomText(77, 4));
  auto order = test::walk(dir.path()).files;
  auto pos = [&](const std::string& p) { return std::find(order.begin(), order.end(), p) - order.begin(); };
  std::vector<std::string> xs = {dir / "p/one", dir / "q/two", dir / "three"};
  std::vector<std::string> zs = {dir / "p/small", dir / "small2"};
  auto byWalk = [&](std::vector<std::string> v) {
    std::sort(v.begin(), v.end(), [&](auto& l, auto& r) { return pos(l) < pos(r); });
    std::rotate(v.begin(), v.begin() + 1, v.end());  // the first one found comes last
    return v;
  };
  test::Groups expected = {byWalk(xs), byWalk(zs)};
  if (pos(expected[1].back()) < pos(expected[0].back())) std::swap(expected[0], expected[1]);
  EXPECT_EQ(test::engineGroups(dir.path()), expected);
}

// The parallel grouping against the one-reference-at-a-time rule, on many
// small files of few sizes and contents.
TEST(Matching, PoolGivesTheSequentialGroups) {
  TempDir dir;
  std::mt19937 rng(42);
  std::vector<std::string> contents;
  for (int i = 0; i < 12; ++i) contents.push_back(randomText(1000 + (i % 3) * 700, static_cast<unsigned>(i)));
  for (int i = 0; i < 300; ++i) dir.write("d" + std::to_string(i % 7) + "/f" + std::to_string(i), contents[rng() % 12]);

  std::vector<FileItemPtr> items;
  std::vector<std::string> bundles;
  getFileList list;
  ASSERT_TRUE(list.getListAtPath(dir.path(), items, bundles, 0));
  // One reference at a time, as the matcher does it.
  std::vector<std::vector<std::string>> sequential;
  std::vector<FileItemPtr> rest = items;
  dup::algorithm matcher;
  while (rest.size() > 1) {
    FileItemPtr r = rest.front();
    rest.erase(rest.begin());
    std::vector<FileItemPtr> g;
    matcher.getDuplicateFile(r, rest, g);
    if (g.empty()) continue;
    std::erase_if(rest, [&](const FileItemPtr& x) { return std::find(g.begin(), g.end(), x) != g.end(); });
    sequential.emplace_back();
    for (auto& m : g) sequential.back().push_back(m->filePathName);
  }
  std::atomic<bool> stop{false};
  std::atomic<uint64_t> progress{0};
  for (unsigned workers : {1u, 4u}) {
    ContentGrouper grouper(items, stop, progress, {}, workers);
    std::vector<std::vector<std::string>> pooled;
    for (auto& g : grouper.run()) {
      pooled.emplace_back();
      for (uint32_t i : g) pooled.back().push_back(items[i]->filePathName);
    }
    EXPECT_EQ(pooled, sequential) << workers;
  }
}

TEST(Matching, VanishedAndUnreadableFilesAreLeftOut) {
  TempDir dir;
  std::string x = randomText(5000, 9);
  for (const char* n : {"a", "b", "c", "d"}) dir.write(n, x);
  std::vector<FileItemPtr> items;
  std::vector<std::string> bundles;
  getFileList list;
  ASSERT_TRUE(list.getListAtPath(dir.path(), items, bundles, 0));
  ASSERT_EQ(items.size(), 4u);
  ::unlink(items[1]->filePathName.c_str());  // gone after the walk
  FileReader::failReadsAtOffsetForTesting(-1);
  std::atomic<bool> stop{false};
  std::atomic<uint64_t> progress{0};
  ContentGrouper grouper(items, stop, progress, {});
  auto groups = grouper.run();
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0], (ContentGrouper::Group{2, 3, 0}));
  EXPECT_EQ(progress.load(), 75u);  // the vanished file is the last reference, alone
}

TEST(Matching, ReadFailingPartWayLeavesTheFileOut) {
  TempDir dir;
  std::string x = randomText(3u << 20, 5);
  dir.write("a", x);
  dir.write("b", x);
  FileReader::failReadsAtOffsetForTesting(2u << 20);
  auto groups = test::engineGroups(dir.path());
  FileReader::failReadsAtOffsetForTesting(-1);
  EXPECT_TRUE(groups.empty());
}

// The size order keeps equal sizes in walk order, whatever the sizes' spread:
// one digit (small sizes), several, the top bit, and many ties.
TEST(Matching, SizeOrderIsStableForEverySpread) {
  std::mt19937_64 random(17);
  const std::vector<uint64_t> tops = {0, 1, 2047, 2048, uint64_t{1} << 33, UINT64_MAX};
  for (uint64_t top : tops) {
    for (size_t n : {size_t{0}, size_t{1}, size_t{5000}}) {
      std::vector<uint64_t> sizes(n);
      for (auto& s : sizes) s = top ? (random() % 4 == 0 ? top : random() % top) : 0;
      std::vector<uint32_t> expected(n);
      for (uint32_t i = 0; i < n; ++i) expected[i] = i;
      std::stable_sort(expected.begin(), expected.end(), [&](uint32_t a, uint32_t b) { return sizes[a] < sizes[b]; });
      EXPECT_EQ(ContentGrouper::sortedBySize(sizes), expected) << "top " << top << ", " << n << " sizes";
    }
  }
}
