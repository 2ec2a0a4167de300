// SPDX-License-Identifier: GPL-3.0-or-later
// Check states, the select-all box, collection and removal of the controller.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>


#include "support/TestSupport.h"
#include "largefiles/Controller.h"
#include "platform/MainThread.h"

using namespace twinsift::large;
using twinsift::platform::MainThread;
using twinsift::platform::ManualMainThread;
using twinsift::test::TempDir;

namespace {
// Drives the large-files controller over real files in a temporary folder. A scan fills a tree of
// nodes, clicks set their states (0 unchecked, 1 checked, 2 mixed) and pass them up and down, and
// a removal collects the checked nodes, deletes them and reports to the recording delegate.
// Progress arrives on a main thread that the tests pump by hand, so a test has to drain it before
// looking at results. The node pointers belong to the tree and are looked up afresh by path.
struct Recorder : ControllerDelegate {
  std::vector<std::pair<int, std::string>> progress;
  std::vector<int> selectAll;
  int reloads = 0;
  // Called from inside a progress report, after the entry is recorded, which lets a test step in
  // at an exact point of a removal.
  std::function<void(int, const std::string&)> onProgress;
  void reloadTreeList() override { ++reloads; }
  void changeProgressWithPoint(int32_t percent, const std::string& path) override {
    EXPECT_TRUE(MainThread::isMainThread());
    progress.emplace_back(percent, path);
    if (onProgress) onProgress(percent, path);
  }
  void changeSelectAllButtonState(int32_t state) override { selectAll.push_back(state); }
  std::vector<int> percents() const {
    std::vector<int> out;
    for (const auto& p : progress) out.push_back(p.first);
    return out;
  }
};

class ControllerTest : public testing::Test {
 protected:
  void SetUp() override {
    // Set before anything is scanned or removed, so main-thread work lands in the queue that the
    // tests drain.
    MainThread::setExecutor(main);
    controller.setDelegate(&recorder);
    controller.setScanThreads(2);
  }
  void TearDown() override {
    // A test that failed early can leave a removal under way. Its main-thread work advances only
    // while the queue is drained, so this comes before the wait, and the executor is taken away
    // last.
    main->drainUntil([&] { return !controller.isRemoving(); }, std::chrono::seconds(30));
    controller.waitForRemoval();
    MainThread::setExecutor(nullptr);
  }
  // Writes files (relative path -> size) and scans the folder to the end.
  void scan(const std::vector<std::pair<std::string, int>>& files) {
    // The number becomes the file's length in bytes. Files from an earlier scan in the same test
    // stay on disk unless they were removed, and are found again.
    for (const auto& [path, size] : files) dir.write(path, std::string(size, 'x'));
    tree = std::make_shared<FileTree>();
    controller.eumeAllRootFileNodeWithRootArr(tree, dir.path());
    controller.eumeRoot()->waitUntilFinished();
  }
  FileNode* node(const std::string& relative) {
    // Walks the path one name at a time. For "d/a" the slash at 1 gives "d" and moves `from` to 2.
    // The next search finds none and is cut to the length 3, giving "a", and `from` = 4 ends the
    // loop. Any name not found returns null.
    const std::vector<FileNode*>* list = &tree->nodes();
    FileNode* found = nullptr;
    for (size_t from = 0; from <= relative.size();) {
      const size_t slash = std::min(relative.find('/', from), relative.size());
      found = nullptr;
      for (FileNode* n : *list)
        if (n->name() == relative.substr(from, slash - from)) found = n;
      if (!found) return nullptr;
      list = &found->children();
      from = slash + 1;
    }
    return found;
  }
  // The row must exist, as the node is not checked for null.
  int64_t state(const std::string& relative) { return node(relative)->state(); }
  // Ticks a row as the screen does on a click.
  void click(const std::string& relative) {
    FileNode* n = node(relative);
    // A mixed row (2) becomes checked on a click, like an unchecked one. Going down to the
    // children depends on the row being expanded, going up to the parents does not.
    n->setState(n->state() == 1 ? 0 : 1);
    if (n->isExpand()) controller.changeSelectWithNode(n, n->state() == 1);
    controller.changeFatherNodeSelectStateWithFileNode(n, n->state() == 1);
  }
  std::vector<std::string> collected() {
    std::vector<FileNode*> out;
    // This overload only gathers the nodes that a removal would take and deletes nothing.
    controller.deleteFilesWithDic(*tree, out);
    std::vector<std::string> paths;
    for (const FileNode* n : out) paths.push_back(n->path().substr(dir.path().size() + 1));
    return paths;
  }
  void removeAndWait() {
    controller.deleteFilesWithDic(tree);
    // A failed ASSERT leaves this helper but not the calling test, which then goes on with its own
    // checks.
    ASSERT_TRUE(main->drainUntil([&] { return !controller.isRemoving(); }, std::chrono::seconds(30)));
    controller.waitForRemoval();
  }

  std::shared_ptr<ManualMainThread> main = std::make_shared<ManualMainThread>();
  Controller controller;
  Recorder recorder;
  TempDir dir;
  std::shared_ptr<FileTree> tree;
};

TEST_F(ControllerTest, AFolderOfFilesIsCheckedOnlyWhenAllAreChecked) {
  scan({{"d/a", 1}, {"d/b", 2}, {"d/c", 3}});
  // One of three ticked makes the folder mixed, the third tick makes it checked, and taking one
  // back makes it mixed again.
  const std::vector<std::pair<std::string, int64_t>> steps = {{"d/a", 2}, {"d/b", 2}, {"d/c", 1}, {"d/a", 2}};
  for (const auto& [row, expected] : steps) {
    click(row);
    EXPECT_EQ(state("d"), expected) << "after " << row;
  }
}

TEST_F(ControllerTest, AFolderHoldingAFolderIsNeverCheckedThroughItsChildren) {
  scan({{"d/a", 1}, {"d/b", 2}, {"d/sub/c", 3}});
  node("d")->setIsExpand(true);
  for (const char* row : {"d/a", "d/b", "d/sub"}) click(row);
  // All three rows in d are ticked, yet it stays mixed because one of them is a folder.
  EXPECT_EQ(state("d"), 2);
  EXPECT_EQ(state("d/sub/c"), 0);  // d/sub is collapsed: its tick did not reach c
}

TEST_F(ControllerTest, TicksTravelDownThroughExpandedLevelsOnly) {
  scan({{"d/a", 1}, {"d/sub/c", 3}, {"d/sub/deeper/e", 3}});
  struct Case {
    bool expandD, expandSub;
    int64_t a, sub, c, deeper, e;
  };
  // The direct children of the node are ticked in any case, and its expansion decides whether the
  // tick goes a level further. With d collapsed it stops at d/sub. With d expanded it reaches c
  // and deeper, and with d/sub expanded as well also e.
  for (const Case& k : {Case{false, false, 1, 1, 0, 0, 0}, Case{true, false, 1, 1, 1, 1, 0},
                        Case{true, true, 1, 1, 1, 1, 1}}) {
    controller.selectAllFileNode(false);
    // The tree is shared by the cases, so rows below collapsed levels are reset one by one.
    for (const char* p : {"d/a", "d/sub", "d/sub/c", "d/sub/deeper", "d/sub/deeper/e"}) node(p)->setState(0);
    node("d")->setIsExpand(k.expandD);
    node("d/sub")->setIsExpand(k.expandSub);
    controller.changeSelectWithNode(node("d"), true);
    EXPECT_EQ(state("d"), 1);
    EXPECT_EQ(state("d/a"), k.a);
    EXPECT_EQ(state("d/sub"), k.sub);
    EXPECT_EQ(state("d/sub/c"), k.c);
    EXPECT_EQ(state("d/sub/deeper"), k.deeper);
    EXPECT_EQ(state("d/sub/deeper/e"), k.e);
  }
}

TEST_F(ControllerTest, SelectAllState) {
  scan({});
  EXPECT_EQ(controller.changeSelectAllButtonState(), 0);  // empty list
  scan({{"x", 1}, {"y", 2}, {"d/z", 3}});
  EXPECT_EQ(controller.changeSelectAllButtonState(), 0);
  click("x");
  EXPECT_EQ(controller.changeSelectAllButtonState(), 2);
  node("d")->setIsExpand(true);
  controller.selectAllFileNode(true);
  EXPECT_EQ(recorder.selectAll.back(), 1);
  // z is the only file in d, so d goes back to 0 while x and y stay checked, which makes the box
  // mixed.
  click("d/z");  // unticks z: d becomes unchecked, so not all are
  EXPECT_EQ(recorder.selectAll.back(), 2);
  controller.selectAllFileNode(false);
  EXPECT_EQ(recorder.selectAll.back(), 0);
  EXPECT_EQ(state("x"), 0);
}

TEST_F(ControllerTest, CollectionTakesCheckedFoldersWholeAndEntersMixedOnes) {
  scan({{"checked/a", 5}, {"checked/b", 4}, {"mixed/a", 20}, {"mixed/b", 8}, {"mixed/sub/c", 3}, {"mixed/sub/d", 1},
        {"z", 1}});
  click("checked");
  click("mixed/b");
  click("mixed/sub/c");
  click("z");
  EXPECT_EQ(state("mixed"), 2);
  // Larger entries come first: mixed holds 32 bytes and precedes checked with 9 and z with 1, and
  // inside it b (8) precedes sub (4). The files in checked are not listed, as the folder goes
  // whole.
  EXPECT_EQ(collected(), (std::vector<std::string>{"mixed/b", "mixed/sub/c", "checked", "z"}));
}

TEST_F(ControllerTest, RemovalReportsProgressAndTakesNodesOut) {
  struct Case {
    std::vector<std::string> ticked;
    std::vector<int> percents;
    uint64_t dSize;  // what is left in d
  };
  // Four items report at 0, 25, 50 and 75 and then 100, whereas a single one reports 30 and 100.
  // The folder d starts with 8 + 7 + 1 = 16 bytes and keeps 1 when a and b go.
  for (const Case& k : {Case{{"one"}, {30, 100}, 16}, Case{{"d/a", "d/b", "e", "f"}, {0, 25, 50, 75, 100}, 1}}) {
    recorder.progress.clear();
    scan({{"one", 9}, {"d/a", 8}, {"d/b", 7}, {"d/keep", 1}, {"e", 6}, {"f", 5}});
    for (const auto& row : k.ticked) click(row);
    removeAndWait();
    EXPECT_EQ(recorder.percents(), k.percents);
    EXPECT_EQ(recorder.progress.back().second, dir / k.ticked.back());
    for (const auto& row : k.ticked) {
      EXPECT_FALSE(twinsift::test::exists(dir / row)) << row;
      EXPECT_EQ(node(row), nullptr) << row;
    }
    EXPECT_NE(node("d/keep"), nullptr);
    EXPECT_EQ(node("d")->size(), k.dSize);  // a folder's size loses what was removed from it
    {
      // The counters are read under the root's lock.
      std::lock_guard lock(controller.aRootArr()->mutex());
      EXPECT_EQ(controller.aRootArr()->fileCount(), 6u - k.ticked.size());
      // All six files make 36 bytes. Removing "one" takes off 9, the other four 8 + 7 + 6 + 5 =
      // 26.
      EXPECT_EQ(controller.aRootArr()->totalSize(), 36u - (k.ticked.size() == 1 ? 9u : 26u));
    }
    EXPECT_EQ(controller.changeSelectAllButtonState(), 0);
  }
}

TEST_F(ControllerTest, StoppedRemovalReportsHundredAndClearsTicks) {
  scan({{"a", 50}, {"b", 40}, {"c", 30}, {"d", 20}, {"e", 10}});
  for (const char* row : {"a", "b", "c", "d", "e"}) click(row);
  // Stop pressed while the second item is under way: the third is not removed.
  recorder.onProgress = [&](int percent, const std::string&) {
    // Five items make steps of 20, so 20 is the report for b. That item is still finished. The
    // final 100 carries the path of c, the one that was next.
    if (percent == 20) controller.stopRemove();
  };
  removeAndWait();
  EXPECT_EQ(recorder.percents(), (std::vector<int>{0, 20, 100}));
  EXPECT_EQ(recorder.progress.back().second, dir / "c");
  EXPECT_EQ(node("a"), nullptr);
  EXPECT_EQ(node("b"), nullptr);
  for (const char* row : {"c", "d", "e"}) {
    ASSERT_NE(node(row), nullptr) << row;
    EXPECT_TRUE(twinsift::test::exists(dir / row)) << row;
    // Items that were not reached lose their ticks, so a later removal does not pick them up
    // unasked.
    EXPECT_EQ(state(row), 0) << row;
  }
}

TEST_F(ControllerTest, AFailedRemovalStaysListedUnticked) {
  scan({{"d/stuck", 9}, {"d/gone", 8}, {"d/other", 2}, {"free", 1}});
  // Stands in for the real deletion: one path fails with a fixed error and the others are
  // unlinked, so the test does not depend on file permissions.
  controller.setRemover([&](const std::string& path, const twinsift::removal::ItemIdentity&) {
    using twinsift::removal::RemovalOutcome;
    if (path == dir / "d/stuck") return RemovalOutcome::failed(EACCES);
    return ::unlink(path.c_str()) == 0 ? RemovalOutcome::done() : RemovalOutcome::failed(errno);
  });
  for (const char* row : {"d/stuck", "d/gone", "free"}) click(row);
  twinsift::test::LogCapture log;
  removeAndWait();
  ASSERT_NE(node("d/stuck"), nullptr);
  EXPECT_EQ(state("d/stuck"), 0);
  // d was mixed with two of three ticked. One is gone and the failed one unticked, so nothing in
  // it is ticked now.
  EXPECT_EQ(state("d"), 0);
  EXPECT_EQ(node("d/gone"), nullptr);
  EXPECT_EQ(node("free"), nullptr);
  EXPECT_TRUE(log.contains("--delete file error ---::" + dir / "d/stuck"));
  // Three items give 100 / 3 = 33 and 200 / 3 = 66, rounded down. The failed item counts as a step
  // like the others.
  EXPECT_EQ(recorder.percents(), (std::vector<int>{0, 33, 66, 100}));
}

TEST_F(ControllerTest, AnEmptyListRemovesAndReportsNothing) {
  scan({});
  controller.deleteFilesWithDic(tree);
  EXPECT_FALSE(controller.isRemoving());
  // A callback still waiting in the queue would be missed without this, and the next check would
  // prove nothing.
  main->drain();
  EXPECT_TRUE(recorder.progress.empty());
}

TEST_F(ControllerTest, ProtectedPathsAreNeverTickedIndirectlyNorRemoved) {
  scan({{"sys/core", 5}, {"d/sys2/x", 4}, {"d/y", 3}, {"free", 1}});
  controller.setProtectedPaths({dir / "sys", dir / "d/sys2"});
  node("d")->setIsExpand(true);
  controller.selectAllFileNode(true);
  EXPECT_EQ(state("sys"), 0);
  // d may be checked although it holds a protected folder, so the tick alone does not permit
  // removing it whole.
  EXPECT_EQ(state("d"), 1);
  EXPECT_EQ(state("d/y"), 1);
  EXPECT_EQ(state("d/sys2"), 0);
  EXPECT_EQ(recorder.selectAll.back(), 1);  // all that can be ticked is ticked
  // Neither a protected folder that became checked some other way, nor a
  // checked folder holding one, is removed whole.
  node("sys")->setState(1);
  node("sys/core")->setState(0);
  node("d/sys2")->setState(1);
  // d is checked but entered, because d/sys2 lies in it, and only y is taken. The forced ticks on
  // sys and d/sys2 have no effect.
  EXPECT_EQ(collected(), (std::vector<std::string>{"d/y", "free"}));
  // Mixed instead of checked must lead to the same list.
  node("d")->setState(2);
  EXPECT_EQ(collected(), (std::vector<std::string>{"d/y", "free"}));
  removeAndWait();
  EXPECT_TRUE(twinsift::test::exists(dir / "sys/core"));
  EXPECT_TRUE(twinsift::test::exists(dir / "d/sys2/x"));
  EXPECT_FALSE(twinsift::test::exists(dir / "d/y"));
}

}  // namespace
