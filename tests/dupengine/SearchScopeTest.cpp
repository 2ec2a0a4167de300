// SPDX-License-Identifier: GPL-3.0-or-later
// Several folders in one search, reference folders, exclusions and the keep
// rules, on real files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "dupengine/DuplicateFilesOpt.h"
#include "dupengine/ExclusionList.h"
#include "dupengine/KeepRules.h"
#include "dupengine/RemovalCopy.h"
#include "dupengine/ResultExport.h"
#include "removal/DuplicateRemover.h"
#include "support/TestSupport.h"

using namespace twinsift;
using test::TempDir;

namespace {

using Node = std::shared_ptr<dup::SimpleTreeNode>;

// The cast is unchecked, so this fits only nodes whose data is a SimpleNodeData, as groups and
// copies are here. The reference points into data held by the tree, so the caller has to keep the
// tree alive while using it.
const dup::SimpleNodeData& dataOf(const dup::TreeNode& n) {
  return static_cast<const dup::SimpleNodeData&>(*n.nodeData());
}

// Exclusions have to be set before the search begins, and the error is read after it has run. The
// tree outlives the local opt. A search without duplicates returns a null root, which callers
// either assert against or pass on to leaves().
Node search(const std::vector<dup::SearchFolder>& folders, const std::vector<std::string>& exclusions = {},
            int* error = nullptr) {
  dup::DuplicateFilesOpt opt;
  opt.setExclusions(dup::ExclusionList(exclusions));
  opt.beginSearchInFolders(dup::SearchFolders(folders), 0);
  if (error) *error = opt.searchError();
  Node root;
  opt.getDuplicateFiles(root);
  return root;
}

// Every path of every group, and whether it is a reference copy.
std::map<std::string, bool> leaves(const Node& root) {
  std::map<std::string, bool> out;
  // A null root means nothing was found; the empty map lets the exclusion test count paths without
  // a separate case.
  if (!root) return out;
  for (const auto& g : root->children())
    for (const auto& l : g->children()) out[dataOf(*l).name] = dataOf(*l).reference;
  return out;
}

// Sets access and modification time alike, to a whole second. ASSERT_EQ leaves only this function
// when it fails, so the calling test goes on.
void setTime(const std::string& path, time_t seconds) {
  struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

}  // namespace

TEST(SearchScope, SeveralFoldersNestedAndOverlappingAreWalkedOnce) {
  TempDir dir;
  dir.write("a/x", "same");
  dir.write("a/inner/x", "same");
  dir.write("b/x", "same");
  // This second name of b/x lies beside the searched folders, not in them, so it must not turn up
  // among the paths although the file has two links.
  ASSERT_EQ(::link((dir / "b/x").c_str(), (dir / "c-hardlink-of-b-x").c_str()), 0);
  dir.mkdir("links");
  ASSERT_EQ(::symlink((dir / "a").c_str(), (dir / "links/to-a").c_str()), 0);
  // a/inner lies in a; a again through a link and with a trailing slash; b twice.
  auto root = search({{dir / "a", false},
                      {dir / "a/inner", false},
                      {dir / "links/to-a", false},
                      {dir / "a/", false},
                      {dir / "b", false},
                      {dir / "b", false}});
  ASSERT_TRUE(root);
  ASSERT_EQ(root->numberOfChildren(), 1u);
  std::set<std::string> paths;
  for (const auto& [p, ref] : leaves(root)) paths.insert(p);
  // Each file appears under the spelling of the folder listed first: a/x, not links/to-a/x. The
  // order of the folders given to search() therefore matters to this expectation.
  EXPECT_EQ(paths, (std::set<std::string>{dir / "a/x", dir / "a/inner/x", dir / "b/x"}));
}

TEST(SearchScope, TheSameFileGivenUnderTwoFoldersCountsOnce) {
  TempDir dir;
  dir.write("one/f", "content");
  dir.write("one/g", "content");
  dir.mkdir("two");
  // one/f and two/f are now one file on disk with equal bytes, so telling files apart by path
  // alone would give a group of three.
  ASSERT_EQ(::link((dir / "one/f").c_str(), (dir / "two/f").c_str()), 0);
  auto root = search({{dir / "one", false}, {dir / "two", false}});
  ASSERT_TRUE(root);
  ASSERT_EQ(root->numberOfChildren(), 1u);
  auto group = root->simpleChildAtIndex(0);
  ASSERT_EQ(group->numberOfChildren(), 2u);  // f (with its second name) and g
  // The names are summed over both leaves because the position of f in the group depends on the
  // walk. Exactly one extra name may exist in total; g has none.
  size_t links = 0;
  for (const auto& l : group->children()) links += dataOf(*l).otherNames.size();
  EXPECT_EQ(links, 1u);
}

// A second folder can reach, through a link directly inside it, files deep in
// the first one that have a single name: still one file, never its own copy.
TEST(SearchScope, AFileDeepInTheFirstFolderReachedAgainFromTheSecondCountsOnce) {
  TempDir dir;
  dir.write("one/sub/deep/f", "content");
  dir.write("one/sub/deep/g", "content");
  dir.mkdir("two");
  // Counted by path, f and g would give four copies through this link, and a hard link count of 1
  // on each file gives no hint that they are met twice.
  ASSERT_EQ(::symlink((dir / "one/sub").c_str(), (dir / "two/l").c_str()), 0);
  auto root = search({{dir / "one", false}, {dir / "two", false}});
  ASSERT_TRUE(root);
  ASSERT_EQ(root->numberOfChildren(), 1u);
  // Keyed by path so that the order of the leaves does not matter. The path from the first folder
  // is the leaf's name, and the route through the link is kept in otherNames.
  std::map<std::string, std::vector<std::string>> names;
  for (const auto& l : root->simpleChildAtIndex(0)->children()) names[dataOf(*l).name] = dataOf(*l).otherNames;
  EXPECT_EQ(names, (std::map<std::string, std::vector<std::string>>{{dir / "one/sub/deep/f", {dir / "two/l/deep/f"}},
                                                                     {dir / "one/sub/deep/g", {dir / "two/l/deep/g"}}}));
}

TEST(SearchScope, ExclusionsKeepFoldersAndPatternsOutOfTheWalk) {
  TempDir dir;
  const std::string bad = "caf\xe9-\xff";  // not UTF-8
  const std::vector<std::string> all = {"keep/a",       "keep/b",       "skip/a",        "deep/node_modules/a",
                                        "keep/a.tmp",   "keep/" + bad, "deep/cache1/a", "deep/cache2/sub/a"};
  // All files share one content, so any path that is not excluded must show up in the single
  // group. That needs at least two survivors per row: the largest exclusions remove three of the
  // eight, leaving five.
  for (const auto& p : all) dir.write(p, "dup");
  struct Row {
    std::vector<std::string> exclusions;
    std::set<std::string> gone;  // relative paths not found
  } rows[] = {
      {{}, {}},
      {{dup::ExclusionList::folderPattern(dir / "skip")}, {"skip/a"}},
      {{"node_modules"}, {"deep/node_modules/a"}},
      {{"*.tmp"}, {"keep/a.tmp"}},
      {{"\xff*", "*\xff"}, {"keep/" + bad}},
      {{dir / "deep/cache*"}, {"deep/cache1/a", "deep/cache2/sub/a"}},
      {{"*/deep/*"}, {"deep/node_modules/a", "deep/cache1/a", "deep/cache2/sub/a"}},
  };
  for (const auto& row : rows) {
    // Both directions are checked: an excluded path must be absent, and every other path must
    // still be there, so a pattern that matches too much fails as well.
    auto found = leaves(search({{dir.path(), false}}, row.exclusions));
    for (const auto& p : all)
      EXPECT_EQ(found.count(dir / p), row.gone.count(p) ? 0u : 1u) << p << " with " << row.exclusions.front();
  }
  // A chosen folder that is itself excluded finds nothing.
  EXPECT_FALSE(search({{dir / "skip", false}}, {dup::ExclusionList::folderPattern(dir / "skip")}));
  // A folder pattern matches only itself, also with glob characters in it.
  dup::ExclusionList folder({dup::ExclusionList::folderPattern("/x/[a]*")});
  // Read as a plain glob, "/x/[a]*" would match "/x/a". The folder pattern has to take these
  // characters literally, while still covering what lies below the folder.
  EXPECT_TRUE(folder.excludesPath("/x/[a]*/y"));
  EXPECT_FALSE(folder.excludesPath("/x/a"));
  EXPECT_TRUE(dup::ExclusionList::isFolderPattern(dup::ExclusionList::folderPattern("/x/[a]*")));
  EXPECT_FALSE(dup::ExclusionList::isFolderPattern("*.tmp"));
}

TEST(SearchScope, AReferenceFoldersFilesSurviveEveryRuleAndTheRemovalRefusesThem) {
  TempDir dir;
  dir.write("originals/photo", "picture");
  dir.write("originals/nested/photo-copy", "picture");
  dir.write("downloads/photo", "picture");
  dir.write("downloads/photo (1)", "picture");
  dir.write("originals/only-ref-a", "refs");
  dir.write("originals/only-ref-b", "refs");
  setTime(dir / "originals/photo", 1000);  // the oldest
  setTime(dir / "downloads/photo", 3000);  // the newest
  auto root = search({{dir / "downloads", false}, {dir / "originals", true}});
  ASSERT_TRUE(root);
  // The groups are "picture", with two copies on each side, and "refs", whose two copies both lie
  // in the reference folder.
  ASSERT_EQ(root->numberOfChildren(), 2u);
  for (const auto& [p, ref] : leaves(root)) EXPECT_EQ(ref, p.rfind(dir / "originals/", 0) == 0) << p;

  // InFolder with downloads is the hardest choice: it asks to keep the downloads copies, which
  // would tick the originals, yet the reference flag has to win.
  const dup::KeepChoice choices[] = {{dup::KeepRule::AllButLast, {}},   {dup::KeepRule::Newest, {}},
                                     {dup::KeepRule::Oldest, {}},       {dup::KeepRule::ShortestPath, {}},
                                     {dup::KeepRule::InReferenceFolder, {}}, {dup::KeepRule::InFolder, dir / "downloads"}};
  for (const auto& choice : choices) {
    for (const auto& group : root->children()) {
      auto ticks = dup::ticksForGroup(*group, choice);
      bool allReference = true;
      for (size_t i = 0; i < ticks.ticked.size(); ++i) {
        const auto& leaf = dataOf(*group->childAtIndex(i));
        allReference = allReference && leaf.reference;
        if (leaf.reference) {
          EXPECT_FALSE(ticks.ticked[i]) << leaf.name << " rule " << int(choice.rule);
        }
      }
      // In the "refs" group even AllButLast, which otherwise ticks all copies except one, must
      // leave everything unticked.
      if (allReference) {
        EXPECT_FALSE(ticks.any());
      }
    }
  }
  // The reference rule ticks exactly the copies outside the reference folder.
  for (const auto& group : root->children()) {
    // For "picture" this means two ticks, both in downloads; for "refs" it means none, since every
    // copy is a reference.
    auto ticks = dup::ticksForGroup(*group, {dup::KeepRule::InReferenceFolder, {}});
    for (size_t i = 0; i < ticks.ticked.size(); ++i) EXPECT_EQ(ticks.ticked[i], !dataOf(*group->childAtIndex(i)).reference);
  }

  // Asked to remove every copy anyway, the removal refuses the reference ones.
  for (const auto& group : root->children()) {
    for (const auto& leaf : group->children()) {
      auto copy = dup::copyForRemoval(dataOf(*leaf));
      // Ordinary copies are passed over so that the loop never removes a file; only the refusals
      // are exercised.
      if (!copy.reference) continue;
      auto outcome = removal::DuplicateRemover::removeCopy(copy, nullptr);
      EXPECT_EQ(outcome.status, removal::RemovalOutcome::Status::Skipped);
      EXPECT_NE(outcome.reason.find("reference folder"), std::string::npos) << outcome.reason;
      EXPECT_TRUE(test::exists(copy.path));
    }
  }
}

TEST(SearchScope, EachKeepRuleKeepsTheCopyItNames) {
  // name, modification time (seconds); the group's order is the search's.
  TempDir dir;
  struct File {
    const char* path;
    time_t mtime;
  } files[] = {
      {"pool/long-name/copy", 2000}, {"pool/b", 5000}, {"pool/a", 5000}, {"pool/c/oldest-one", 100}, {"pool/mid", 3000},
  };
  for (const auto& f : files) {
    dir.write(f.path, "the same bytes");
    // The time is set after the write, because writing the contents stamps the file with the
    // current time.
    setTime(dir / f.path, f.mtime);
  }
  auto root = search({{dir / "pool", false}});
  ASSERT_TRUE(root);
  ASSERT_EQ(root->numberOfChildren(), 1u);
  auto group = root->simpleChildAtIndex(0);
  // Read from the result instead of written down, since the order in which a folder lists its
  // files is not fixed.
  const std::string last = dataOf(*group->childAtIndex(group->numberOfChildren() - 1)).name;
  struct Row {
    dup::KeepChoice choice;
    // An empty set stands for a rule that finds no copy to keep and so must tick nothing.
    std::set<std::string> kept;
  } rows[] = {
      {{dup::KeepRule::AllButLast, {}}, {last}},
      {{dup::KeepRule::Newest, {}}, {dir / "pool/a"}},  // a and b tie on time and length: a sorts first
      {{dup::KeepRule::Oldest, {}}, {dir / "pool/c/oldest-one"}},
      {{dup::KeepRule::ShortestPath, {}}, {dir / "pool/a"}},  // a, b: equal length, a sorts first
      {{dup::KeepRule::InFolder, dir / "pool/c"}, {dir / "pool/c/oldest-one"}},
      {{dup::KeepRule::InFolder, dir / "pool/long-name/"}, {dir / "pool/long-name/copy"}},
      // No copy there / no reference copy: nothing ticks.
      {{dup::KeepRule::InFolder, dir / "elsewhere"}, {}},
      {{dup::KeepRule::InReferenceFolder, {}}, {}},
  };
  for (const auto& row : rows) {
    auto ticks = dup::ticksForGroup(*group, row.choice);
    std::set<std::string> kept;
    for (size_t i = 0; i < ticks.ticked.size(); ++i)
      if (!ticks.ticked[i]) kept.insert(dataOf(*group->childAtIndex(i)).name);
    // With no ticks, kept holds all five names, so comparing it with the empty set would fail;
    // any() is asked instead.
    if (row.kept.empty()) {
      EXPECT_FALSE(ticks.any()) << int(row.choice.rule);
    } else {
      EXPECT_EQ(kept, row.kept) << int(row.choice.rule) << " " << row.choice.folder;
      // ticks.kept is an index into the group's children and must agree with the unticked leaf.
      // Each non-empty row names exactly one copy, so the first element is the whole set.
      EXPECT_EQ(dataOf(*group->childAtIndex(ticks.kept)).name, *row.kept.begin());
    }
  }
  // The order the outline shows does not change a rule's choice.
  group->decendingSortName();
  // Sorting moves the children, and kept is a position among them, so the ticks are computed anew
  // instead of reusing an earlier index. The tie between a and b must still go to a.
  auto newest = dup::ticksForGroup(*group, {dup::KeepRule::Newest, {}});
  EXPECT_EQ(dataOf(*group->childAtIndex(newest.kept)).name, dir / "pool/a");
}

TEST(SearchScope, CsvQuotesCommasQuotesAndLineFeeds) {
  EXPECT_EQ(dup::csvField("plain"), "plain");
  EXPECT_EQ(dup::csvField("a,b"), "\"a,b\"");
  // Inner quotes are doubled and one pair is put around the field: the 8 characters of say "hi"
  // become 12.
  EXPECT_EQ(dup::csvField("say \"hi\""), "\"say \"\"hi\"\"\"");
  EXPECT_EQ(dup::csvField("two\nlines"), "\"two\nlines\"");
  EXPECT_EQ(dup::csvField("cr\r"), "\"cr\r\"");

  TempDir dir;
  // One name combines a comma, a quote, a line feed and a byte that is not UTF-8; the last must
  // reach the output unchanged.
  const std::string odd = "we,\"ird\"\nname\xff";
  dir.write("d/" + odd, "x1");
  dir.write("d/plain", "x1");
  auto root = search({{dir / "d", false}});
  ASSERT_TRUE(root);
  std::string csv;
  // The writer hands over its text in pieces, so they are joined first and the checks do not
  // depend on where it splits them.
  dup::writeResultsCsv(root.get(), [&](std::string_view piece) { csv.append(piece); });
  const std::string oddPath = dir / ("d/" + odd);
  std::string quoted = "\"";
  // The quoting is built by hand here, so that the writer is not checked against its own csvField.
  for (char c : oddPath) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  quoted += "\"";
  // The commas on both sides pin the path to a whole field, and the 2 after it is the size of "x1"
  // in bytes.
  EXPECT_NE(csv.find("," + quoted + ",2,"), std::string::npos) << csv;
  // Searching backwards from position 0 can only match at the very start, so the header has to
  // come first.
  EXPECT_EQ(csv.rfind("group,name,extension,path,size,mtime,reference,links\r\n", 0), 0u);
  // Every record ends in CRLF; the quoted line feed is not a record end.
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\r'), 3);
}
