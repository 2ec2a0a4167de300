// SPDX-License-Identifier: GPL-3.0-or-later
// Times the step from a finished search to a painted results page for a
// result of many groups (default 100,000 groups of two copies), and a
// scroll through the outline.
#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <cstdio>

#include "app/mainwindow/DuplicateMainWindowController.h"
#include "dupscreen/DuplicateOutlineModel.h"
#include "dupscreen/SameFileDeleteViewController.h"
#include "dupscreen/WorkspaceIconProvider.h"
#include "platform/QtMainThread.h"
#include "platform/WorkspaceIcons.h"
#include "widgets/NewOutlineView.h"

using namespace twinsift;
using dup::SimpleNodeData;
using dup::SimpleTreeNode;

// A synthetic tree is built first, under its own timer, and then given to the real window
// controller and its results page. One second timer is restarted between the stages, which all
// work on that same page: first paint, scroll, select all, sort and removal. Removal comes last,
// so the earlier figures are for the full tree. Printing waits until every stage has been
// measured.
int main(int argc, char** argv) {
  const long groups = argc > 1 ? std::atol(argv[1]) : 100000;
  // QApplication picks its platform plugin while it is constructed, so the variable has to be set
  // before that; a value given by the caller is kept.
  if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  platform::QtMainThread::install();
  platform::WorkspaceIcons::install();
  app::DuplicateMainWindowController controller;
  controller.showWindow();
  auto* vc = controller.sameFileDeleteVC();
  dupscreen::WorkspaceIconProvider icons;
  const char* exts[] = {"jpg", "pdf", "mp3", "mkv", "zip", "txt", "bin", "png"};

  QElapsedTimer build;
  build.start();
  auto root = SimpleTreeNode::treeNodeWithData(SimpleNodeData::groupDataWithName("Root"));
  for (long g = 0; g < groups; ++g) {
    // The extensions repeat every eight groups: g = 9 takes index 1 and becomes "file9.pdf".
    const std::string ext = exts[g % 8];
    const std::string name = "file" + std::to_string(g) + "." + ext;
    auto group = SimpleTreeNode::treeNodeWithData(SimpleNodeData::groupDataWithName(name));
    auto* gd = static_cast<SimpleNodeData*>(group->nodeData().get());
    gd->extendName = ext;
    gd->iconRep = icons.iconForFileType(ext);
    for (int c = 0; c < 2; ++c) {
      const std::string path = "/data/copy" + std::to_string(c) + "/" + name;
      auto leaf = SimpleTreeNode::treeNodeWithData(SimpleNodeData::leafDataWithName(path));
      auto* ld = static_cast<SimpleNodeData*>(leaf->nodeData().get());
      ld->fileSize = 1000 + g;
      ld->iconRep = icons.iconForFile(path);
      ld->ModificationDate = std::chrono::system_clock::now();
      // The group collects the sizes of both copies: for g = 5 each leaf has 1005 bytes, which
      // adds 2010.
      gd->fileSize += ld->fileSize;
      group->insertChild(leaf, group->numberOfChildren());
    }
    root->insertChild(group, root->numberOfChildren());
  }
  const qint64 treeMs = build.elapsed();

  QElapsedTimer t;
  t.start();
  vc->setAllTreeNode(root);
  vc->constructSubtrees();
  vc->outline()->expand(vc->outlineModel()->index(0, 0));
  vc->selectCategoryRow(0);
  vc->delayBtnChangeStateTime();
  controller.changeToDetailView();
  // grab() renders the window at once, so layout and painting fall inside pageMs; main() never
  // enters an event loop that would do them later.
  controller.window()->grab();  // first paint
  const qint64 pageMs = t.elapsed();

  t.restart();
  QScrollBar* bar = vc->outline()->verticalScrollBar();
  int frames = 0;
  // The added 1 keeps the step above zero on a short list. A maximum of 1000 gives a step of 6 and
  // 167 frames; a maximum of 0 gives a single frame.
  for (int v = 0; v <= bar->maximum() && frames < 200; v += bar->maximum() / 200 + 1, ++frames) {
    bar->setValue(v);
    vc->outline()->viewport()->grab();
  }
  const qint64 scrollMs = t.elapsed();

  t.restart();
  vc->setAllSelectOrNoSelect(true);
  const qint64 selectAllMs = t.elapsed();
  t.restart();
  vc->outlineViewDidClickTableColumn(dupscreen::DuplicateOutlineModel::FileSize);
  const qint64 sortMs = t.elapsed();

  t.restart();
  // At most half of the groups go, and no more than 20,000: the default 100,000 gives 20,000, a
  // single group gives none.
  const long pruned = std::min<long>(groups / 2, 20000);
  auto* model = vc->outlineModel();
  for (long i = 0; i < pruned; ++i) {
    auto shown = vc->treeData();
    // The middle is worked out again each round because the count falls: 100,000 children give
    // index 50,000, the next 99,999 give 49,999.
    auto group = shown->childAtIndex(shown->numberOfChildren() / 2);
    model->removeChildNode(shown, group.get());
  }
  const qint64 pruneMs = t.elapsed();

  std::printf("groups %ld (tree built in %lld ms, not counted)\n", groups, static_cast<long long>(treeMs));
  std::printf("results page (categories, model, first paint): %lld ms\n", static_cast<long long>(pageMs));
  std::printf("scroll: %d frames in %lld ms (%.1f ms a frame)\n", frames, static_cast<long long>(scrollMs),
              frames ? double(scrollMs) / frames : 0.0);
  std::printf("select all: %lld ms, sort by size: %lld ms\n", static_cast<long long>(selectAllMs),
              static_cast<long long>(sortMs));
  std::printf("pruning %ld groups one by one from the middle: %lld ms\n", pruned, static_cast<long long>(pruneMs));
  return 0;
}
