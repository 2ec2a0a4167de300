// SPDX-License-Identifier: GPL-3.0-or-later
// The search driver and the result tree it hands over: bundle groups first,
// leaves m2 ... mk, R, m1, progress, log lines, one search per object, and
// why a search found nothing.
#include <gtest/gtest.h>
#include <sys/fsuid.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <random>
#include <thread>

#include "EngineSupport.h"
#include "support/TestSupport.h"

using namespace twinsift;
using namespace twinsift::dup;
using twinsift::test::randomText;
using twinsift::test::TempDir;

namespace {

struct CountingIcons : IconProvider {
  int files = 0;
  std::vector<std::string> types;
  IconHandle iconForFile(const std::string&) override {
    ++files;
    return std::make_shared<int>(1);
  }
  IconHandle iconForFileType(const std::string& ext) override {
    types.push_back(ext);
    return std::make_shared<int>(2);
  }
};

}  // namespace

TEST(Driver, TreeShowsBundlesFirstAndRotatedLeaves) {
  TempDir dir;
  std::string x = randomText(2000, 1), y = randomText(900, 2), app = randomText(300, 3);
  dir.write("g1/one.txt", x);
  dir.write("g1/two.txt", x);
  dir.write("g1/three.txt", x);
  dir.write("g2/four", y);
  dir.write("g2/five", y);
  dir.write("A.app/Contents/bin", app);
  dir.write("B.app/Contents/bin", app);

  auto order = test::walk(dir.path()).files;
  auto engine = test::engineGroups(dir.path());
  ASSERT_EQ(engine.size(), 2u);
  std::vector<std::string> names;
  auto tree = test::treeGroups(dir.path(), true, &names);
  ASSERT_EQ(tree.size(), 3u);
  // Bundle group: the later bundle, then the first.
  EXPECT_EQ(names[0], tree[0].back().substr(tree[0].back().rfind('/') + 1));
  std::vector<std::string> bundles = {dir / "A.app", dir / "B.app"};
  std::vector<std::string> sortedBundles = tree[0];
  std::sort(sortedBundles.begin(), sortedBundles.end());
  EXPECT_EQ(sortedBundles, bundles);
  // File groups: [m1, ..., mk, R] becomes m2 ... mk, R, m1, named after m1.
  for (size_t g = 0; g < 2; ++g) {
    std::vector<std::string> rotated(engine[g].begin() + 1, engine[g].end());
    rotated.push_back(engine[g].front());
    EXPECT_EQ(tree[g + 1], rotated);
    EXPECT_EQ(names[g + 1], engine[g].front().substr(engine[g].front().rfind('/') + 1));
    // R (last of the engine group) is the first of the group in walk order.
    for (const auto& m : engine[g]) {
      EXPECT_LE(std::find(order.begin(), order.end(), engine[g].back()), std::find(order.begin(), order.end(), m));
    }
  }
}

TEST(Driver, GroupFieldsAndIcons) {
  TempDir dir;
  std::string x = randomText(1500, 4);
  dir.write("a/report.pdf", x);
  dir.write("b/report.pdf", x);
  dir.write("c/noext", "zz");
  dir.write("d/noext", "zz");
  DuplicateFilesOpt search;
  auto icons = std::make_shared<CountingIcons>();
  search.setIconProvider(icons);
  search.beginSearchAtPath(dir.path(), 0);
  std::shared_ptr<SimpleTreeNode> root;
  ASSERT_TRUE(search.getDuplicateFiles(root));
  EXPECT_EQ(root->simpleData()->name, "Root");
  EXPECT_FALSE(root->simpleData()->iconRep);
  ASSERT_EQ(root->numberOfChildren(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    auto group = std::static_pointer_cast<SimpleTreeNode>(root->childAtIndex(i));
    auto g = group->simpleData();
    EXPECT_TRUE(g->isGroup());
    EXPECT_EQ(g->extendName, g->name == "report.pdf" ? "pdf" : "");
    EXPECT_EQ(g->fileSize, g->name == "report.pdf" ? 3000u : 4u);
    EXPECT_TRUE(g->iconRep);
    EXPECT_EQ(group->nodeParent(), root);
    for (size_t l = 0; l < group->numberOfChildren(); ++l) {
      auto leaf = group->simpleChildAtIndex(l)->simpleData();
      EXPECT_TRUE(leaf->isLeaf);
      EXPECT_TRUE(leaf->ModificationDate.has_value());
      EXPECT_TRUE(leaf->iconRep);
    }
  }
  EXPECT_EQ(icons->files, 4);
}

TEST(Driver, ProgressAndResults) {
  struct Row {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;
    uint64_t progress;
    bool found;
  } rows[] = {
      {"one candidate", {{"a", "x"}}, 50, false},
      {"no duplicates", {{"a", "x"}, {"b", "y"}, {"c", "zz"}}, 83, false},
      {"one pair", {{"a", "x"}, {"b", "x"}}, 100, true},
  };
  for (const auto& row : rows) {
    TempDir dir;
    for (const auto& [path, contents] : row.files) dir.write(path, contents);
    DuplicateFilesOpt search;
    EXPECT_EQ(search.getProgress(), 0u);
    test::LogCapture log;
    search.beginSearchAtPath(dir.path(), 0);
    EXPECT_EQ(search.getProgress(), row.progress) << row.name;
    std::shared_ptr<SimpleTreeNode> root;
    EXPECT_EQ(search.getDuplicateFiles(root), row.found) << row.name;
    EXPECT_EQ(root != nullptr, row.found);
    EXPECT_TRUE(log.contains(" -INFO:search Path:" + dir.path() + "  limitedsize:0"));
    EXPECT_TRUE(log.contains(std::string("findDuplicate result:") + (row.files.size() ? "1" : "0")));
  }
}

TEST(Driver, OneSearchPerObjectAndNoFolderNoSearch) {
  TempDir dir;
  std::string file = dir.write("f", "x");
  test::LogCapture log;
  DuplicateFilesOpt search;
  search.beginSearchAtPath(file, 0);  // a file: nothing happens in the engine
  EXPECT_FALSE(log.contains("findDuplicate result"));
  std::shared_ptr<SimpleTreeNode> root;
  EXPECT_FALSE(search.getDuplicateFiles(root));
  search.beginSearchAtPath(dir.path(), 0);
  EXPECT_TRUE(log.contains(" error need reinit"));
}

// Progress never falls and the current path is always a whole path, while
// another thread polls as the screen does.
TEST(Driver, PollingFromAnotherThread) {
  TempDir dir;
  for (int i = 0; i < 400; ++i) dir.write("d" + std::to_string(i % 9) + "/f" + std::to_string(i), randomText(3000 + i % 5, i % 50));
  DuplicateFilesOpt search;
  std::atomic<bool> done{false};
  std::vector<uint64_t> seen;
  std::vector<std::string> paths;
  std::jthread poller([&] {
    while (!done) {
      seen.push_back(search.getProgress());
      paths.push_back(search.getCurrentSearchFile());
      std::this_thread::yield();
    }
  });
  search.beginSearchAtPath(dir.path(), 0);
  done = true;
  poller.join();
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  for (const auto& p : paths) EXPECT_EQ(p.rfind(dir.path(), 0), 0u) << p;
  EXPECT_EQ(search.getProgress(), 100u);
}

TEST(Driver, StopBeforeGroupingKeepsNoGroups) {
  TempDir dir;
  for (int i = 0; i < 50; ++i) dir.write("f" + std::to_string(i), "same");
  duplicateFind engine;
  engine.setSearchOption(true, true);
  std::jthread stopper([&] { engine.stopSearch(); });
  stopper.join();
  engine.searchDuplicateFileAtPath(dir.path(), 0);  // the walk clears its own stop; grouping sees m_Stop
  std::vector<FileItemPtr> items;
  engine.getAllDuplicateFile(items);
  EXPECT_TRUE(items.empty());
}

// Why a search has nothing to show: a folder that is not there, a file, a
// folder its user may not read, a folder moved away while it is searched,
// and a folder with nothing to compare.
TEST(Driver, SaysWhyItFoundNothing) {
  TempDir dir;
  ::chmod(dir.path().c_str(), 0755);  // nobody may reach what is inside
  const std::string file = dir.write("plain", "x");
  const std::string closed = dir.mkdir("closed");
  dir.write("closed/a", "same");
  dir.write("closed/b", "same");
  ::chmod(closed.c_str(), 0);
  const std::string moving = dir / "moving";
  dir.write("moving/a", "same");
  dir.write("moving/b", "same");
  const std::string empty = dir.mkdir("empty");
  const std::string onlyEmpty = dir.mkdir("only-empty-files");
  dir.write("only-empty-files/a", "");
  dir.write("only-empty-files/.hidden", "not searched");
  const std::string pair = dir / "pair";
  dir.write("pair/a", "same");
  dir.write("pair/b", "same");

  auto search = [](const std::string& path, bool asNobody = false, std::function<void()> walked = {}) {
    auto opt = std::make_shared<DuplicateFilesOpt>();
    _SEARCH_OPTION option;
    option.bSearchHiddenFile = 0;
    opt->setSearchOption(&option);
    opt->setWalkedHook(std::move(walked));
    // The file-system rights of nobody on this thread only (and the walk's
    // threads it starts): as root a folder of mode 000 is still readable.
    std::thread([&] {
      if (asNobody) ::setfsuid(65534);
      opt->beginSearchAtPath(path, 0);
    }).join();
    return opt;
  };
  struct Row {
    std::string path;
    int error;
    uint64_t candidates;
  } rows[] = {{dir / "missing", ENOENT, 0}, {file, ENOTDIR, 0}, {empty, 0, 0}, {onlyEmpty, 0, 0}, {pair, 0, 2}};
  for (const auto& r : rows) {
    auto opt = search(r.path);
    EXPECT_EQ(opt->searchError(), r.error) << r.path;
    EXPECT_EQ(opt->candidateCount(), r.candidates) << r.path;
  }

  auto unreadable = search(closed, true);
  EXPECT_EQ(unreadable->searchError(), EACCES);
  std::shared_ptr<SimpleTreeNode> root;
  EXPECT_FALSE(unreadable->getDuplicateFiles(root));
  EXPECT_EQ(search(closed)->searchError(), ::geteuid() == 0 ? 0 : EACCES);  // root reads it

  // Moved away once the walk is done, before a byte is compared.
  auto moved = search(moving, false, [&] { ASSERT_EQ(::rename(moving.c_str(), (dir / "elsewhere").c_str()), 0); });
  EXPECT_EQ(moved->searchError(), ENOENT);
  EXPECT_EQ(moved->candidateCount(), 2u);
  // Moved away and another folder of that name put in its place: not the one searched.
  dir.write("again/a", "same");
  dir.write("again/b", "same");
  auto replaced = search(dir / "again", false, [&] {
    ASSERT_EQ(::rename((dir / "again").c_str(), (dir / "gone").c_str()), 0);
    dir.write("again/a", "same");
  });
  EXPECT_EQ(replaced->searchError(), ENOENT);
  ::chmod(closed.c_str(), 0755);
}
