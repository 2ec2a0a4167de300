// SPDX-License-Identifier: GPL-3.0-or-later
// Ordering, sorted insertion and paths of the file tree.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "largefiles/FileTree.h"
#include "largefiles/NodeTreeOperator.h"

using namespace twinsift::large;

namespace {
// Tests the order in which a FileTree and its helpers keep sibling nodes: largest first, and the
// newest in front among equal sizes. Nodes come from a FileTree local to the test and are put into
// plain pointer lists, one by one or as a batch, and the resulting order is compared. Another test
// lets a node in the tree grow and follows its place. The last ones check that names and paths
// keep their bytes and which folders count as packages.
std::vector<std::string> names(const std::vector<FileNode*>& list) {
  std::vector<std::string> out;
  for (const FileNode* n : list) out.emplace_back(n->name());
  return out;
}

struct InsertCase {
  const char* what;
  std::vector<uint64_t> sizes;  // node i is named "n<i>", inserted in this order
  std::vector<std::string> expected;
};

class SortedInsertion : public testing::TestWithParam<InsertCase> {};

TEST_P(SortedInsertion, NewestFirstAmongEqualSizes) {
  FileTree tree;
  std::vector<FileNode*> list;
  // With sizes 5, 30, 10, 10 the list becomes n0, then n1 n0, then n1 n2 n0, and the second 10
  // lands before the first: n1 n3 n2 n0.
  for (size_t i = 0; i < GetParam().sizes.size(); ++i)
    NodeTreeOperator::fileInsertFatherWithRootArr(
        list, tree.makeNode("n" + std::to_string(i), false, nullptr, GetParam().sizes[i]));
  EXPECT_EQ(names(list), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SortedInsertion,
    testing::Values(InsertCase{"5, 30, 10 list as 30, 10, 5", {5, 30, 10}, {"n1", "n2", "n0"}},
                    InsertCase{"a later 10 goes in front of the first 10", {5, 30, 10, 10}, {"n1", "n3", "n2", "n0"}},
                    InsertCase{"all equal: newest first", {7, 7, 7}, {"n2", "n1", "n0"}},
                    InsertCase{"zeros go to the end, newest first", {0, 4, 0}, {"n1", "n2", "n0"}},
                    InsertCase{"larger than all goes first", {1, 2, 3}, {"n2", "n1", "n0"}}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// Inserting a batch at once must give exactly what one-by-one insertion gives.
TEST(FileTree, BatchInsertionEqualsOneByOne) {
  std::mt19937 random(42);
  for (int round = 0; round < 200; ++round) {
    FileTree tree;
    std::vector<FileNode*> one, batch, arrived;
    // Also a long list taking a small batch (found by binary search).
    const bool longList = round % 4 == 0;
    const int existing = longList ? 600 + random() % 600 : random() % 20;
    const int added = longList ? 1 + random() % 30 : random() % 40;
    for (int i = 0; i < existing + added; ++i) {
      FileNode* n = tree.makeNode("x", false, nullptr, random() % 6);
      NodeTreeOperator::fileInsertFatherWithRootArr(one, n);
      if (i < existing)
        NodeTreeOperator::fileInsertFatherWithRootArr(batch, n);
      else
        arrived.push_back(n);
    }
    FileTree::insertAllSorted(batch, arrived);
    ASSERT_EQ(one, batch) << "round " << round;
  }
}

// A node that grows moves forward to its place; the list stays largest first.
TEST(FileTree, GrowingNodeMovesToItsPlace) {
  FileTree tree;
  std::vector<FileNode*> list;
  for (uint64_t s : {50, 40, 40, 30, 0, 0})
    NodeTreeOperator::fileInsertFatherWithRootArr(list, tree.makeNode(std::to_string(s), true, nullptr, s));
  for (FileNode* n : list) tree.append(n);
  // Index 5 holds the zero inserted first, since the later one went in front of it.
  FileNode* grower = tree.nodes()[5];  // a folder of size 0 at the end
  struct Step {
    uint64_t size;
    size_t place;
  };
  // From 50, 40, 40, 30, 0, 0 the last node at 35 passes the 30 to index 3, at 40 it goes before
  // both equal 40s to index 1, and at 99 it leads.
  for (const Step& step : {Step{0, 5}, Step{35, 3}, Step{40, 1}, Step{45, 1}, Step{99, 0}}) {
    tree.setSize(grower, step.size);
    const auto& nodes = tree.nodes();
    EXPECT_EQ(std::find(nodes.begin(), nodes.end(), grower) - nodes.begin(), static_cast<long>(step.place))
        << "size " << step.size;
    // Using > as the order makes is_sorted reject a larger node behind a smaller one, while equal
    // neighbours pass.
    EXPECT_TRUE(std::is_sorted(nodes.begin(), nodes.end(),
                               [](const FileNode* a, const FileNode* b) { return a->size() > b->size(); }));
  }
}

TEST(FileTree, NamesStayBytes) {
  FileTree tree;
  const std::string odd("caf\xe9\xff", 5);  // Latin-1, not UTF-8
  FileNode* top = tree.makeNode(odd, true, nullptr);
  FileNode* child = tree.makeNode("a", false, top, 1);
  EXPECT_EQ(top->name(), odd);
  EXPECT_EQ(child->father(), top);
  EXPECT_EQ(top->father(), nullptr);
  EXPECT_TRUE(child->path().ends_with("/" + odd + "/a"));
}

TEST(FileTree, PackagesAreFoldersNamedAppOrFramework) {
  FileTree tree;
  EXPECT_TRUE(tree.makeNode("Tool.app", true, nullptr)->isPackage());
  EXPECT_TRUE(tree.makeNode("Kit.framework", true, nullptr)->isPackage());
  EXPECT_FALSE(tree.makeNode("app", true, nullptr)->isPackage());
  EXPECT_FALSE(tree.makeNode("Tool.apps", true, nullptr)->isPackage());
}

}  // namespace
