// SPDX-License-Identifier: GPL-3.0-or-later
// The result tree's node rules: parent links, removal, sorting of whole subtrees.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dupengine/SimpleTreeNode.h"

using namespace twinsift::dup;

namespace {

std::shared_ptr<SimpleTreeNode> node(const std::string& name, uint64_t size, bool leaf, int date = 0) {
  auto data = leaf ? SimpleNodeData::leafDataWithName(name) : SimpleNodeData::groupDataWithName(name);
  data->fileSize = size;
  if (leaf) data->ModificationDate = FileTime(std::chrono::seconds(date));
  return SimpleTreeNode::treeNodeWithData(data);
}

void add(const std::shared_ptr<TreeNode>& parent, const std::shared_ptr<TreeNode>& child) {
  parent->insertChild(child, parent->numberOfChildren());
}

std::string names(const TreeNode& n) {
  std::string out;
  for (const auto& c : n.children()) {
    out += std::static_pointer_cast<SimpleNodeData>(c->nodeData())->name;
    if (c->numberOfChildren()) out += "(" + names(*c) + ")";
    out += " ";
  }
  return out;
}

// root -> g1 (x 30 d3, y 10 d1), g2 (z 5 d2, w 6 d4)
std::shared_ptr<SimpleTreeNode> sample() {
  auto root = node("Root", 0, false);
  auto g1 = node("g1", 40, false), g2 = node("g2", 11, false);
  add(g1, node("x", 30, true, 3));
  add(g1, node("y", 10, true, 1));
  add(g2, node("z", 5, true, 2));
  add(g2, node("w", 6, true, 4));
  add(root, g1);
  add(root, g2);
  return root;
}

}  // namespace

TEST(SimpleNodeData, CreationDefaults) {
  auto leaf = SimpleNodeData::leafDataWithName("/a/b");
  auto group = SimpleNodeData::groupDataWithName("b");
  EXPECT_TRUE(leaf->isLeaf);
  EXPECT_FALSE(leaf->isExpandable);
  EXPECT_FALSE(leaf->isGroup());
  EXPECT_TRUE(group->isGroup());
  EXPECT_TRUE(group->isExpandable);
  EXPECT_EQ(group->showSelectNumStr, "");
  EXPECT_EQ(group->selectNum, 0);
  EXPECT_EQ(group->fileType, 0);
  EXPECT_FALSE(group->Mark);
  EXPECT_FALSE(group->iconRep);
  EXPECT_FALSE(group->ModificationDate);
}

TEST(TreeNodeData, BaseComparisonsAreFixed) {
  TreeNodeData a, b;
  EXPECT_EQ(a.compareName(b), OrderedAscending);
  EXPECT_EQ(a.compareSize(b), OrderedAscending);
  EXPECT_EQ(a.compareDate(b), OrderedAscending);
  EXPECT_EQ(a.compareNameR(b), OrderedDescending);
  EXPECT_EQ(a.compareSizeR(b), OrderedDescending);
  EXPECT_EQ(a.compareDateR(b), OrderedDescending);
}

TEST(TreeNode, ParentLinksFollowInsertAndRemove) {
  auto root = sample();
  auto g1 = root->childAtIndex(0);
  auto x = g1->childAtIndex(0);
  EXPECT_EQ(g1->nodeParent(), root);
  EXPECT_TRUE(x->isDescendantOfNode(root.get()));
  EXPECT_TRUE(x->isDescendantOfNode(x.get()));
  EXPECT_FALSE(root->isDescendantOfNode(x.get()));
  EXPECT_EQ(root->indexOfChild(g1.get()), 0u);
  EXPECT_EQ(root->firstChild(), g1);
  EXPECT_EQ(root->childAtIndex(9), nullptr);

  // A second root takes the group: its parent is now the one that inserted last.
  auto other = node("Root", 0, false);
  add(other, g1);
  EXPECT_EQ(g1->nodeParent(), other);
  EXPECT_EQ(root->numberOfChildren(), 2u);

  x->removeFromParent();
  EXPECT_EQ(x->nodeParent(), nullptr);
  EXPECT_EQ(g1->numberOfChildren(), 1u);
  g1->removeChild(x.get());  // not a child any more: ignored
  EXPECT_EQ(g1->numberOfChildren(), 1u);
  EXPECT_EQ(g1->indexOfChild(x.get()), TreeNode::npos);

  // The parent link is weak: it reads empty once that parent is gone.
  other.reset();
  EXPECT_EQ(g1->nodeParent(), nullptr);
}

TEST(TreeNode, SortsWholeSubtree) {
  struct Row {
    void (TreeNode::*sort)();
    const char* expected;
  } rows[] = {
      {&TreeNode::acendingSortSize, "g2(z w ) g1(y x ) "},
      {&TreeNode::decendingSortSize, "g1(x y ) g2(w z ) "},
      {&TreeNode::acendingSortName, "g1(x y ) g2(w z ) "},
      {&TreeNode::decendingSortName, "g2(z w ) g1(y x ) "},
      {&TreeNode::acendingSortDate, "g1(y x ) g2(z w ) "},
      {&TreeNode::decendingSortDate, "g1(x y ) g2(w z ) "},
  };
  for (const auto& row : rows) {
    auto root = sample();
    ((*root).*row.sort)();
    EXPECT_EQ(names(*root), row.expected);
  }
}

// Equal keys: the other keys decide, ascending, whatever the order they came
// in, so one result sorts the same way on every run.
TEST(TreeNode, EqualKeysFallBackOnNameThenSizeThenDate) {
  auto build = [](bool reversed) {
    auto root = node("Root", 0, false);
    std::vector<std::shared_ptr<SimpleTreeNode>> groups = {node("b", 20, false), node("a", 20, false),
                                                           node("c", 20, false), node("a", 30, false)};
    auto copies = node("copies", 8, false);
    for (auto& leaf : {node("/p/2", 4, true, 7), node("/p/1", 4, true, 7), node("/p/0", 4, true, 9)}) add(copies, leaf);
    groups.push_back(copies);
    if (reversed) std::reverse(groups.begin(), groups.end());
    for (auto& g : groups) add(root, g);
    return root;
  };
  struct Row {
    void (TreeNode::*sort)();
    const char* expected;
  } rows[] = {
      {&TreeNode::decendingSortSize, "a a b c copies(/p/0 /p/1 /p/2 ) "},
      {&TreeNode::acendingSortSize, "copies(/p/0 /p/1 /p/2 ) a b c a "},
      {&TreeNode::acendingSortName, "a a b c copies(/p/0 /p/1 /p/2 ) "},
      {&TreeNode::decendingSortName, "copies(/p/2 /p/1 /p/0 ) c b a a "},
      // Groups carry no date: they go by name, then size; copies by date, then name.
      {&TreeNode::acendingSortDate, "a a b c copies(/p/1 /p/2 /p/0 ) "},
      {&TreeNode::decendingSortDate, "a a b c copies(/p/0 /p/1 /p/2 ) "},
  };
  for (const auto& row : rows) {
    for (bool reversed : {false, true}) {
      auto root = build(reversed);
      ((*root).*row.sort)();
      EXPECT_EQ(names(*root), row.expected) << (reversed ? "reversed" : "as built");
    }
  }
  // The children only: their own children stay as they were.
  auto shallow = build(false);
  shallow->decendingSortChildrenBySize();
  EXPECT_EQ(names(*shallow), "a a b c copies(/p/2 /p/1 /p/0 ) ");
  // Sizes: the two "a" groups differ (20 and 30); check which one comes where.
  auto root = build(true);
  root->decendingSortSize();
  EXPECT_EQ(std::static_pointer_cast<SimpleNodeData>(root->childAtIndex(0)->nodeData())->fileSize, 30u);
  root->acendingSortName();
  EXPECT_EQ(std::static_pointer_cast<SimpleNodeData>(root->childAtIndex(0)->nodeData())->fileSize, 20u);
}
