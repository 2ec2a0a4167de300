// SPDX-License-Identifier: GPL-3.0-or-later
// The map of the space offscreen: it follows the tree's generation, a click
// selects the outline's row, double-click and Backspace go in and out, the
// context menu ticks, and the splitter's layout stays in the settings.
#include <gtest/gtest.h>

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QSplitter>
#include <QTest>
#include <QToolButton>
#include <mutex>

#include "largefiles/Controller.h"
#include "largefiles/FileTree.h"
#include "largefiles/LargeFileMap.h"
#include "largefiles/LargeFileOutlineModel.h"
#include "largefiles/ListFileViewController.h"
#include "largefiles/ListFileViewControllerDelagate.h"
#include "largefiles/TreemapView.h"
#include "platform/UserDefaults.h"
#include "settings/DefaultsKeys.h"
#include "support/FreshSettings.h"
#include "support/TestSupport.h"
#include "widgets/NewOutlineView.h"

namespace twinsift::large {
namespace {

using Model = LargeFileOutlineModel;

// The screen gets a delegate, but the tests leave its pages, so every call does nothing.
struct NoPages final : ListFileViewControllerDelagate {
  void listFileBackButtonAction() override {}
  void showDetailPage() override {}
  void pereviewFileWithFileNodePath(const std::string&) override {}
};

// Both conditions are needed: no map exists before the first one is drawn, and later an old map is
// still there while the next is being made. Events are processed while waiting; after 10 seconds
// the result is false.
bool waitForMap(TreemapView& view) {
  return QTest::qWaitFor([&] { return view.rendered() && !view.isBusy(); }, 10000);
}

// Looks in this one list and not below it, and gives null if the name is missing. It takes no
// lock: where a scan could be running, the caller must hold the tree's mutex, as node() does.
FileNode* child(const std::vector<FileNode*>& list, std::string_view name) {
  for (FileNode* n : list)
    if (n->name() == name) return n;
  return nullptr;
}

TEST(TreemapView, RedrawsOnlyAfterTheGenerationMoved) {
  auto tree = std::make_shared<FileTree>();
  FileNode* f = tree->makeNode("f", true, nullptr);
  tree->insertSorted(f);
  tree->insertSorted(tree->makeNode("a.txt", false, f, 100));
  // The folder's size is set by hand to match the file in it, since no scan adds it up here.
  tree->setSize(f, 100);
  TreemapView view;
  view.resize(300, 200);
  view.show();
  view.setTree(tree);
  ASSERT_TRUE(waitForMap(view));
  const treemap::Rendered* first = view.rendered();
  // Copied as a number, because `first` may no longer be usable once a new map replaces it.
  const uint64_t generation = first->snapshot->generation();

  // Nothing changed: no new map, with or without a scan running.
  for (bool scanning : {false, true}) {
    view.refresh(scanning);
    // Asked right after refresh(), before any event runs, so it shows that no work was even
    // started.
    EXPECT_FALSE(view.isBusy());
    QCoreApplication::processEvents();
    EXPECT_EQ(view.rendered(), first);
  }

  // The scan adds a file: the generation moves and a new map follows, while
  // a scan runs no sooner than 2 s after the last one began.
  {
    // The new file and the folder's new size go in under one lock, so a reader of the tree never
    // sees the 300 bytes listed while the folder still says 100.
    std::lock_guard lock(tree->mutex());
    tree->insertSorted(tree->makeNode("b.mkv", false, f, 300));
    tree->setSize(f, 400);
  }
  // Set up before refresh(), so the signal cannot be missed.
  QSignalSpy ready(&view, &TreemapView::mapReady);
  view.refresh(true);
  // The view counts as busy from the request on, even if the drawing itself has to wait. The 5
  // seconds below leave room for the 2-second pause.
  EXPECT_TRUE(view.isBusy());
  ASSERT_TRUE(ready.wait(5000));
  EXPECT_GT(view.rendered()->snapshot->generation(), generation);
  // 100 + 300: the new map was drawn from the tree after both changes.
  EXPECT_EQ(view.rendered()->snapshot->item(0).size, 400u);
  EXPECT_FALSE(view.rectOf(child(f->children(), "b.mkv")).isEmpty());
  // At the end of the scan: at once, not throttled.
  {
    std::lock_guard lock(tree->mutex());
    tree->insertSorted(tree->makeNode("c", false, f, 50));
    tree->setSize(f, 450);
  }
  view.refresh(false);
  ASSERT_TRUE(ready.wait(5000));
  EXPECT_EQ(view.rendered()->snapshot->item(0).size, 450u);
}

// A whole screen over a real scanned folder. The constructor scans and waits for the first map, so
// a test starts with "big" at 88000 bytes, "song.mp3" at 30000 and "tiny" at 10, all on display.
class TreemapScreen : public ::testing::Test {
 protected:
  TreemapScreen() {
    dir.write("big/a.mkv", std::string(60000, 'a'));
    dir.write("big/sub/b.txt", std::string(20000, 'b'));
    dir.write("big/sub/c.txt", std::string(8000, 'c'));
    dir.write("song.mp3", std::string(30000, 's'));
    dir.write("tiny", std::string(10, 't'));
    screen.setDetagate(&pages);
    screen.listView()->resize(1100, 600);
    screen.listView()->show();
    screen.viewDragAction(dir.path());
    // EXPECT, because ASSERT returns from the function and cannot be used in a constructor. A
    // failed wait is reported, but the test body still runs.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Controller::getController().isScanFinished(); }, 10000));
    screen.reloadTreeList();
    EXPECT_TRUE(waitForMap(view()));
  }
  ~TreemapScreen() override {
    // The controller is shared by the whole process, so its scan could outlast the fixture. It has
    // to end here, before the members, and with them the temporary folder, are destroyed.
    if (Controller::getController().eumeRoot()) Controller::getController().eumeRoot()->waitUntilFinished();
  }
  TreemapView& view() { return *screen.map()->view(); }
  // Follows the names down from the top and gives null if one is missing. The lock covers the walk
  // only; the pointer is used after it is released.
  FileNode* node(std::initializer_list<std::string_view> names) {
    std::lock_guard lock(screen.rootNodeArr()->mutex());
    const std::vector<FileNode*>* list = &screen.rootNodeArr()->nodes();
    FileNode* n = nullptr;
    for (std::string_view name : names) {
      n = child(*list, name);
      if (!n) return nullptr;
      list = &n->children();
    }
    return n;
  }
  const FileNode* current() { return screen.model()->nodeAt(screen.outlineView()->currentIndex()); }

  // The order of the members matters: the settings must be in place before the screen reads them,
  // and the delegate must outlive the screen that points to it. Being last, the screen is built
  // last and destroyed first.
  test::FreshSettings settings{std::make_shared<platform::MemoryDefaultsBackend>()};
  test::TempDir dir;
  NoPages pages;
  ListFileViewController screen{QStringLiteral("ListFileViewController")};
};

TEST_F(TreemapScreen, AClickSelectsTheRowAndTheFolderGoesInAndOut) {
  // At the start there is one breadcrumb, the chosen folder itself.
  ASSERT_EQ(screen.map()->crumbs().size(), 1);
  EXPECT_TRUE(screen.map()->crumbs().front()->isVisible());
  EXPECT_EQ(screen.map()->crumbs().front()->text(), QString::fromStdString(dir.path()));
  struct Case {
    std::initializer_list<std::string_view> path;
  };
  for (const Case& c : {Case{{"song.mp3"}}, Case{{"big", "sub", "b.txt"}}, Case{{"big", "a.mkv"}}}) {
    FileNode* target = node(c.path);
    ASSERT_TRUE(target);
    const QRectF r = view().rectOf(target);
    ASSERT_FALSE(r.isEmpty()) << target->path();
    QTest::mouseClick(&view(), Qt::LeftButton, {}, r.center().toPoint());
    EXPECT_EQ(current(), target) << target->path();
    // nodeAt() must undo rectOf(): the middle of a node's rectangle leads back to that node.
    EXPECT_EQ(view().nodeAt(r.center().toPoint()), target);
  }
  // Hovering tells the path and size in the status line.
  FileNode* song = node({"song.mp3"});
  QTest::mouseMove(&view(), view().rectOf(song).center().toPoint());
  EXPECT_TRUE(screen.map()->statusText().startsWith(QString::fromStdString(song->path()))) << screen.map()->statusText().toStdString();
  // 30000 bytes read as 30.00 KB because a KB is 1000 bytes here; with 1024 it would be 29.30.
  EXPECT_TRUE(screen.map()->statusText().contains(QStringLiteral("30.00 KB"))) << screen.map()->statusText().toStdString();

  // Double-click on a file in "sub": "sub" fills the map; Backspace: "big".
  FileNode* sub = node({"big", "sub"});
  // The double-click lands on a file, yet the map goes into the folder that holds it.
  QTest::mouseDClick(&view(), Qt::LeftButton, {}, view().rectOf(node({"big", "sub", "c.txt"})).center().toPoint());
  EXPECT_EQ(view().zoomRoot(), sub);
  ASSERT_TRUE(waitForMap(view()));
  // The layout's root is an index into the snapshot's items, so the node has to be looked up
  // there.
  EXPECT_EQ(view().rendered()->snapshot->item(view().rendered()->layout.root).node, sub);
  // The chosen folder, "big" and "sub".
  ASSERT_EQ(screen.map()->crumbs().size(), 3);
  EXPECT_EQ(screen.map()->crumbs().back()->text(), QStringLiteral("sub"));
  view().setFocus();
  QTest::keyClick(&view(), Qt::Key_Backspace);
  EXPECT_EQ(view().zoomRoot(), node({"big"}));
  // The first breadcrumb: the whole folder again.
  ASSERT_TRUE(waitForMap(view()));
  screen.map()->crumbs().front()->click();
  // Null stands for the whole tree, so the chosen folder has no node of its own to zoom to.
  EXPECT_EQ(view().zoomRoot(), nullptr);
}

TEST_F(TreemapScreen, ContextMenuTicksAndTheTitleCountsFolders) {
  // The chosen folder is not counted: the two folders are "big" and "big/sub".
  EXPECT_TRUE(screen.titleLabel()->text().contains(QStringLiteral("in 5 files and 2 folders")))
      << screen.titleLabel()->text().toStdString();
  // The share column stands next to the sizes; the top rows are parts of the whole.
  const QHeaderView* header = screen.outlineView()->header();
  EXPECT_EQ(header->visualIndex(Model::Share), header->visualIndex(Model::Size) + 1);
  EXPECT_EQ(screen.model()->headerData(Model::Share, Qt::Horizontal).toString(), QStringLiteral("Share"));
  // The five files add up to 118010 bytes; this is the whole that the top rows' shares refer to.
  EXPECT_EQ(screen.model()->shownTopTotal(), 60000u + 20000 + 8000 + 30000 + 10);
  FileNode* song = node({"song.mp3"});
  screen.map()->showMenu(song, view().mapToGlobal(view().rectOf(song).center().toPoint()));
  // showMenu() returns while the menu is still open, as a child of the view, so it can be found
  // and used from here.
  auto* menu = view().findChild<QMenu*>();
  ASSERT_TRUE(menu);
  QAction* tick = nullptr;
  for (QAction* a : menu->actions())
    if (a->text() == QStringLiteral("Tick")) tick = a;
  ASSERT_TRUE(tick && tick->isEnabled());
  tick->trigger();
  // The tick lands on the tree's node itself, and the outline's current row follows to the same
  // node.
  EXPECT_EQ(song->state(), FileNode::kChecked);
  EXPECT_EQ(current(), song);
  menu->close();
}

TEST_F(TreemapScreen, TheSplitterLayoutIsKept) {
  auto& defaults = platform::UserDefaults::standardUserDefaults();
  EXPECT_TRUE(screen.map()->isBelow());  // until the user chooses
  screen.map()->setBelow(false);
  // Both keys are read back at once: the choice is stored when it is made, not when the screen
  // closes.
  EXPECT_FALSE(defaults.boolForKey(settings::keys::kLargeFileMapBelow));
  EXPECT_FALSE(defaults.stringForKey(settings::keys::kLargeFileMapSplitter).empty());
  // A second screen knows the first one's choice through the settings alone.
  ListFileViewController again{QStringLiteral("ListFileViewController")};
  EXPECT_FALSE(again.map()->isBelow());
  // In Qt a horizontal splitter puts its widgets side by side, which is the opposite of the map
  // being below.
  EXPECT_EQ(again.map()->splitter()->orientation(), Qt::Horizontal);
}

}  // namespace
}  // namespace twinsift::large
