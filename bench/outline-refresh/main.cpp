// SPDX-License-Identifier: GPL-3.0-or-later
// The main thread's cost of refreshing the Large File Finder's outline while
// a tree of about a million nodes grows, measured on a shown QTreeView
// (offscreen) with the model the tab uses. The tree is built in memory by a
// thread that works like the scan (nodes under the tree's mutex, folders
// moving to their place as they grow), so the numbers are the outline's,
// not the disk's:
//
//   shaped  20 top-level folders x 1,000 folders x 50 files; the three
//           largest top-level folders and two folders in each are open
//   flat    one open folder receiving 1,000,000 files in batches of 4,096
//           (the worst case: every refresh changes one huge shown list)
//
// Each refresh is timed from the copy of the lists to the end of the view's
// layout and paint (processEvents), every 100 ms while the tree grows (the
// tab does it every 2 s: the same work, fewer samples), then ten times on
// the finished tree (what a tick costs).
//
//   QT_QPA_PLATFORM=offscreen twinsift-bench-outline-refresh [shaped|flat]
#include <QApplication>
#include <QElapsedTimer>
#include <QTreeView>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "largefiles/FileTree.h"
#include "largefiles/LargeFileOutlineModel.h"

using namespace twinsift::large;

namespace {

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[static_cast<size_t>(p * static_cast<double>(v.size() - 1))];
}

void growShaped(FileTree& tree, std::atomic<bool>& done) {
  std::vector<FileNode*> tops;
  {
    std::lock_guard lock(tree.mutex());
    for (int t = 0; t < 20; ++t) {
      tops.push_back(tree.makeNode("top" + std::to_string(t), true, nullptr));
      tree.append(tops.back());
    }
  }
  uint64_t seed = 12345;
  auto next = [&] { return seed = seed * 6364136223846793005ull + 1442695040888963407ull, seed >> 33; };
  for (int f = 0; f < 1000; ++f) {
    for (FileNode* top : tops) {
      std::lock_guard lock(tree.mutex());
      FileNode* folder = tree.makeNode("folder" + std::to_string(f), true, top);
      tree.insertSorted(folder);
      uint64_t total = 0;
      for (int i = 0; i < 50; ++i) {
        const uint64_t size = next() % 4000000;
        tree.insertSorted(tree.makeNode("file" + std::to_string(i) + ".bin", false, folder, size));
        total += size;
      }
      tree.setSize(folder, total);
      tree.setSize(top, top->size() + total);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(2500));
  }
  done = true;
}

void growFlat(FileTree& tree, std::atomic<bool>& done) {
  FileNode* folder;
  {
    std::lock_guard lock(tree.mutex());
    folder = tree.makeNode("flat", true, nullptr);
    tree.append(folder);
    tree.append(tree.makeNode("small.txt", false, nullptr, 10));
  }
  uint64_t seed = 99, total = 0;
  auto next = [&] { return seed = seed * 6364136223846793005ull + 1442695040888963407ull, seed >> 33; };
  std::vector<FileNode*> batch;
  for (int made = 0; made < 1000000;) {
    {
      std::lock_guard lock(tree.mutex());
      batch.clear();
      for (int i = 0; i < 4096 && made < 1000000; ++i, ++made) {
        const uint64_t size = next() % 100000000;
        batch.push_back(tree.makeNode("f" + std::to_string(made), false, folder, size));
        total += size;
      }
      FileTree::insertAllSorted(tree.listOf(batch.front()), batch);
      tree.setSize(folder, total);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(8));
  }
  done = true;
}

}  // namespace

int main(int argc, char** argv) {
  if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const bool flat = argc > 1 && std::strcmp(argv[1], "flat") == 0;

  auto tree = std::make_shared<FileTree>();
  LargeFileOutlineModel model;
  model.setTree(tree);
  QTreeView view;
  view.setUniformRowHeights(true);
  view.setModel(&model);
  view.resize(1000, 700);
  view.show();
  QApplication::processEvents();

  std::atomic<bool> done{false};
  std::thread grower([&] { flat ? growFlat(*tree, done) : growShaped(*tree, done); });

  auto openLargest = [&] {
    for (int r = 0; r < std::min(model.rowCount(), 3); ++r) {
      const QModelIndex top = model.index(r, 0);
      view.expand(top);
      for (int c = 0; c < std::min(model.rowCount(top), 2); ++c) view.expand(model.index(c, 0, top));
    }
  };
  std::vector<double> during, after, duringModel, afterModel;
  LargeFileOutlineModel::RefreshStats most;
  auto refresh = [&](std::vector<double>& into) {
    QElapsedTimer t;
    t.start();
    model.refresh();
    (&into == &during ? duringModel : afterModel).push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
    QApplication::processEvents();  // the view's layout and paint of what changed
    into.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
    const auto& s = model.lastRefresh();
    most.inserted = std::max(most.inserted, s.inserted);
    most.moved = std::max(most.moved, s.moved);
    most.rebuilt += s.rebuilt;
  };
  QElapsedTimer wall;
  wall.start();
  while (!done) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    openLargest();
    QApplication::processEvents();  // opening is the user's, not the refresh's
    refresh(during);
  }
  grower.join();
  refresh(during);  // the last changes
  const double growMs = static_cast<double>(wall.nsecsElapsed()) / 1e6;
  const int afterRounds = qEnvironmentVariableIntValue("AFTER_ROUNDS");
  for (int i = 0; i < (afterRounds > 0 ? afterRounds : 10); ++i) refresh(after);

  std::printf("%s: %zu nodes grown in %.0f ms\n", flat ? "flat" : "shaped", tree->nodeCount(), growMs);
  std::printf("refresh while growing: %zu samples, median %.2f ms, p90 %.2f ms, max %.2f ms "
              "(most rows inserted %d, moved %d at once; %d list rebuilds)\n",
              during.size(), percentile(during, 0.5), percentile(during, 0.9), percentile(during, 1.0), most.inserted,
              most.moved, most.rebuilt);
  std::printf("  of which the model (copy, compare, signals): median %.2f ms, max %.2f ms\n",
              percentile(duringModel, 0.5), percentile(duringModel, 1.0));
  std::printf("refresh of the finished tree: median %.2f ms, max %.2f ms; the model alone median %.2f ms\n",
              percentile(after, 0.5), percentile(after, 1.0), percentile(afterModel, 0.5));
  return 0;
}
