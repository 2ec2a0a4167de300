// SPDX-License-Identifier: GPL-3.0-or-later
// The main thread's cost of the Large File Finder's refresh, on the real tab
// (offscreen): scans FOLDER, refreshes every 100 ms instead of every 2 s (more
// samples, the same work each time) while opening the largest folders as a
// user would, and reports the refreshes' wall time, the view's layout and
// paint included, and how late a 10 ms timer ran meanwhile. Then the map of
// the space on the whole tree: its snapshot, layout, shading and names (made
// on a worker in the tab, timed here the same way at 1000 x 700 and at twice
// the pixel density).
//   QT_QPA_PLATFORM=offscreen large-refresh FOLDER [WALKER-THREADS]
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "largefiles/Controller.h"
#include "largefiles/FileTree.h"
#include "largefiles/LargeFileOutlineModel.h"
#include "largefiles/ListFileViewController.h"
#include "largefiles/ListFileViewControllerDelagate.h"
#include "largefiles/LargeFileMap.h"
#include "largefiles/TreemapView.h"
#include "platform/QtMainThread.h"
#include "treemap/TreemapImage.h"
#include "widgets/NewOutlineView.h"

namespace {
struct Window : twinsift::large::ListFileViewControllerDelagate {
  void listFileBackButtonAction() override {}
  void showDetailPage() override {}
  void pereviewFileWithFileNodePath(const std::string&) override {}
};

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[static_cast<size_t>(p * static_cast<double>(v.size() - 1))];
}
}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: large-refresh FOLDER\n");
    return 2;
  }
  twinsift::platform::QtMainThread::install();
  using namespace twinsift::large;
  if (argc > 2) Controller::getController().setScanThreads(static_cast<unsigned>(std::atoi(argv[2])));
  Window window;
  ListFileViewController screen("ListFileViewController");
  screen.setDetagate(&window);
  screen.listView()->resize(1000, 700);
  screen.listView()->show();
  QTreeView* view = screen.outlineView();
  LargeFileOutlineModel* model = screen.model();

  std::vector<double> during, after, late, duringCpu, afterCpu;
  QElapsedTimer tick;
  QTimer probe;  // how late the event loop serves a 10 ms timer
  probe.setInterval(10);
  QObject::connect(&probe, &QTimer::timeout, [&] {
    if (tick.isValid()) late.push_back(std::max(0.0, static_cast<double>(tick.nsecsElapsed()) / 1e6 - 10.0));
    tick.restart();
  });
  probe.start();

  auto cpuMs = [] {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
  };
  auto refresh = [&](std::vector<double>& into, std::vector<double>& cpu) {
    QElapsedTimer t;
    t.start();
    const double c0 = cpuMs();
    screen.reloadTreeList();
    QApplication::processEvents();  // the view's layout and paint of the changes
    into.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
    cpu.push_back(cpuMs() - c0);
  };
  auto openLargest = [&] {
    for (int r = 0; r < std::min(model->rowCount(), 3); ++r) {
      const QModelIndex top = model->index(r, 0);
      view->expand(top);
      for (int c = 0; c < std::min(model->rowCount(top), 2); ++c) view->expand(model->index(c, 0, top));
    }
  };

  QElapsedTimer wall;
  wall.start();
  screen.viewDragAction(QFile::encodeName(QString::fromLocal8Bit(argv[1])).toStdString());
  while (!Controller::getController().isScanFinished()) {
    QElapsedTimer slice;
    slice.start();
    while (slice.elapsed() < 100) QApplication::processEvents(QEventLoop::AllEvents, 5);
    openLargest();
    QApplication::processEvents();  // the expansion's own layout and paint are not the refresh's
    refresh(during, duringCpu);
  }
  const double scanMs = static_cast<double>(wall.nsecsElapsed()) / 1e6;
  probe.stop();
  for (int i = 0; i < 10; ++i) {
    openLargest();
    QApplication::processEvents();
    refresh(after, afterCpu);
  }
  size_t nodes;
  {
    std::lock_guard lock(screen.rootNodeArr()->mutex());
    nodes = screen.rootNodeArr()->nodeCount();
  }
  std::printf("nodes %zu, scan %.0f ms in the tab\n", nodes, scanMs);
  // The first refresh also pays the first paint (fonts, icon theme): apart.
  const double first = during.empty() ? 0 : during.front();
  if (!during.empty()) {
    during.erase(during.begin());
    duringCpu.erase(duringCpu.begin());
  }
  std::printf("first refresh (first paint of the list included): %.2f ms\n", first);
  std::printf("refresh during the scan: %zu samples, wall median %.2f ms, max %.2f ms; main-thread CPU median %.2f ms, max %.2f ms\n",
              during.size(), percentile(during, 0.5), percentile(during, 1.0), percentile(duringCpu, 0.5),
              percentile(duringCpu, 1.0));
  std::printf("refresh after the scan:  %zu samples, wall median %.2f ms, max %.2f ms; main-thread CPU median %.2f ms, max %.2f ms\n",
              after.size(), percentile(after, 0.5), percentile(after, 1.0), percentile(afterCpu, 0.5),
              percentile(afterCpu, 1.0));
  std::printf("10 ms timer lateness during the scan: median %.2f ms, p99 %.2f ms, max %.2f ms\n",
              percentile(late, 0.5), percentile(late, 0.99), percentile(late, 1.0));

  // The map: what the tab's worker did last, then timed runs.
  using namespace twinsift::treemap;
  const RenderTimes& tab = screen.map()->view()->lastTimes();
  std::printf("map in the tab (worker, %dx%d): layout %.1f ms, shading %.1f ms, names %.1f ms\n",
              screen.map()->view()->width(), screen.map()->view()->height(), tab.layoutMs, tab.shadeMs, tab.namesMs);
  const QFont font = treemapFont();
  for (const qreal dpr : {1.0, 2.0}) {
    std::vector<double> snap, snapCpu, locked, longest, layout, shade, names;
    size_t tiles = 0, files = 0;
    for (int i = 0; i < 7; ++i) {
      QElapsedTimer t;
      t.start();
      const double c0 = cpuMs();
      auto snapshot = TreeSnapshot::take(screen.rootNodeArr());
      snap.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
      snapCpu.push_back(cpuMs() - c0);
      locked.push_back(snapshot->lockedMs());
      longest.push_back(snapshot->longestLockMs());
      RenderTimes times;
      const Rendered map = renderTreemap(snapshot, 0, QSize(1000, 700), dpr, font, &times);
      layout.push_back(times.layoutMs);
      shade.push_back(times.shadeMs);
      names.push_back(times.namesMs);
      tiles = map.layout.tiles.size();
      files = snapshot->files();
    }
    std::printf("map of %zu files at 1000x700, dpr %.0f (%zu tiles): snapshot median %.1f ms wall, %.1f ms CPU (the "
                "tree's mutex held %.1f ms in all, %.1f ms at most at a time), layout %.1f ms (max %.1f), shading "
                "%.1f ms, names %.1f ms\n",
                files, dpr, tiles, percentile(snap, 0.5), percentile(snapCpu, 0.5), percentile(locked, 0.5),
                percentile(longest, 0.5), percentile(layout, 0.5), percentile(layout, 1.0), percentile(shade, 0.5),
                percentile(names, 0.5));
  }
  return 0;
}
