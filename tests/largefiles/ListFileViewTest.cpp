// SPDX-License-Identifier: GPL-3.0-or-later
// The Large File Finder tab offscreen: a real scan of a temporary folder,
// ticks as the outline shows them, removal through the progress window.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <functional>

#include "largefiles/Controller.h"
#include "largefiles/LargeFileOutlineModel.h"
#include "largefiles/ListFileViewController.h"
#include "largefiles/ListFileViewControllerDelagate.h"
#include "largefiles/OVProgressView.h"
#include "largefiles/ProgressWindowController.h"
#include "platform/MainThread.h"
#include "removal/OvAuthorization.h"
#include "support/TestSupport.h"
#include "widgets/NewOutlineView.h"
#include "widgets/TextImageButton.h"

namespace twinsift::large {
namespace {

using Model = LargeFileOutlineModel;
using test::TempDir;

struct Pages final : large::ListFileViewControllerDelagate {
  void listFileBackButtonAction() override { calls.push_back("back"); }
  void showDetailPage() override { calls.push_back("detail"); }
  void pereviewFileWithFileNodePath(const std::string& path) override { calls.push_back("preview " + path); }
  std::vector<std::string> calls;
};

class ListFileView : public ::testing::Test {
 protected:
  ListFileView() {
    window.resize(800, 444);
    screen.setMainWindow(&window);
    screen.setDetagate(&pages);
    screen.listView()->setParent(&window);
    screen.listView()->resize(800, 444);
    window.show();
  }
  ~ListFileView() override {
    Controller& c = Controller::getController();
    c.stopScan();
    c.waitForRemoval();
    if (c.eumeRoot()) c.eumeRoot()->waitUntilFinished();
    c.setRemover(Controller::removeWithOwnRights);
    c.setProtectedPaths({});
    screen.listView()->setParent(nullptr);
  }

  // Scans `path` and waits until the scan has ended and was shown.
  void scan(const std::string& path) {
    screen.viewDragAction(path);
    Controller& c = Controller::getController();
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.isScanFinished(); }, 10000));
    screen.reloadTreeList();
  }
  QModelIndex find(const std::string& name, const QModelIndex& parent = {}) {
    Model* m = screen.model();
    for (int r = 0; r < m->rowCount(parent); ++r) {
      const QModelIndex i = m->index(r, 0, parent);
      if (m->nodeAt(i)->displayName() == name) return i;
    }
    return {};
  }
  QString image(const QModelIndex& row) { return row.siblingAtColumn(Model::CheckBox).data(Model::ImageRole).toString(); }
  void click(const QModelIndex& row, int column = Model::CheckBox) {
    screen.outlineViewSetObjectValue(row.siblingAtColumn(column));
  }
  std::vector<std::string> shownNames(const QModelIndex& parent = {}) {
    std::vector<std::string> out;
    for (int r = 0; r < screen.model()->rowCount(parent); ++r)
      out.push_back(screen.model()->nodeAt(screen.model()->index(r, 0, parent))->displayName() + " " +
                    screen.model()->index(r, Model::Size, parent).data().toString().toStdString());
    return out;
  }
  // Answers the confirmation sheet.
  void answer(const char* button) {
    ASSERT_TRUE(screen.alert() && screen.alert()->isVisible());
    EXPECT_EQ(screen.alert()->text().toStdString(), "Are you sure you want to delete all your selected files?");
    for (QAbstractButton* b : screen.alert()->buttons())
      if (b->text() == QLatin1String(button)) b->click();
  }
  void removeTicked() {
    const ProgressWindowController* before = screen.progress();
    screen.deleteFiles();
    answer("Sure");
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.progress() && screen.progress() != before; }, 3000));
    EXPECT_TRUE(screen.progress()->window()->isModal());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !Controller::getController().isRemoving() && !screen.progress()->window()->isVisible(); }, 10000));
  }

  TempDir dir;
  QWidget window;
  Pages pages;
  ListFileViewController screen{QStringLiteral("ListFileViewController")};
};

TEST_F(ListFileView, ScanTickAndDeleteThroughTheProgressWindow) {
  dir.write("a.bin", std::string(30, 'a'));
  dir.write("small.txt", std::string(5, 's'));
  dir.write("sub/b.bin", std::string(100, 'b'));
  dir.write("sub/deeper/c.bin", std::string(50, 'c'));
  dir.write("Tool.app/Contents/x", std::string(7, 'x'));

  screen.viewDragAction(dir.path());
  EXPECT_EQ(pages.calls, std::vector<std::string>{"detail"});
  EXPECT_TRUE(screen.isScan());
  ASSERT_TRUE(screen.sortTimer());
  EXPECT_EQ(screen.sortTimer()->interval(), 2000);
  EXPECT_FALSE(screen.stopScanButton()->isHidden());
  ASSERT_TRUE(screen.progressView());
  ASSERT_TRUE(QTest::qWaitFor([&] { return Controller::getController().isScanFinished(); }, 10000));
  screen.reloadTreeList();
  // The scan ended: the page is idle.
  EXPECT_FALSE(screen.isScan());
  EXPECT_TRUE(screen.stopScanButton()->isHidden());
  EXPECT_EQ(screen.progressView(), nullptr);
  EXPECT_EQ(screen.sortTimer(), nullptr);
  EXPECT_EQ(shownNames(), (std::vector<std::string>{"sub 150 byte", "a.bin 30 byte", "Tool.app 7 byte",
                                                    "small.txt 5 byte"}));
  // A package shows closed, a folder opens.
  EXPECT_FALSE(screen.model()->hasChildren(find("Tool.app")));
  EXPECT_TRUE(screen.model()->hasChildren(find("sub")));
  EXPECT_EQ(find("a.bin").siblingAtColumn(Model::Pareview).data(Model::ImageRole).toString(), "preview");
  EXPECT_EQ(find("sub").siblingAtColumn(Model::Pareview).data(Model::ImageRole).toString(), "");
  EXPECT_EQ(find("sub").siblingAtColumn(Model::OpenFinder).data(Model::ImageRole).toString(), "locate");

  EXPECT_FALSE(screen.deleteButton()->buttonEnabled());
  click(find("a.bin"));
  click(find("sub"));
  EXPECT_EQ(image(find("a.bin")), "option_yes");
  EXPECT_EQ(screen.selectAllButSt(), 2);
  EXPECT_TRUE(screen.deleteButton()->buttonEnabled());

  removeTicked();
  EXPECT_FALSE(test::exists(dir / "a.bin"));
  EXPECT_FALSE(test::exists(dir / "sub"));
  EXPECT_TRUE(test::exists(dir / "small.txt"));
  EXPECT_EQ(shownNames(), (std::vector<std::string>{"Tool.app 7 byte", "small.txt 5 byte"}));
  EXPECT_EQ(screen.selectAllButSt(), 0);
  EXPECT_FALSE(screen.deleteButton()->buttonEnabled());

  click(find("small.txt"), Model::Pareview);
  click(find("small.txt"), Model::OpenFinder);  // offscreen nothing opens; it must not fail
  EXPECT_EQ(pages.calls.back(), "preview " + dir.path() + "/small.txt");

  screen.backButtonAction();
  EXPECT_EQ(pages.calls.back(), "back");
  EXPECT_EQ(screen.model()->rowCount(), 0);
}

TEST_F(ListFileView, AMouseClickOrSpaceTicksOnce) {
  dir.write("a.bin", "aaa");
  scan(dir.path());
  auto* view = screen.outlineView();
  const QModelIndex box = find("a.bin").siblingAtColumn(Model::CheckBox);
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(box).center());
  EXPECT_EQ(image(box), "option_yes");
  view->setCurrentIndex(find("a.bin").siblingAtColumn(Model::Name));
  QTest::keyClick(view, Qt::Key_Space);
  EXPECT_EQ(image(box), "option_no");
}

TEST_F(ListFileView, CancelRemovesNothing) {
  dir.write("a.bin", "aaa");
  scan(dir.path());
  click(find("a.bin"));
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  screen.outlineView()->setFocus();
  QTest::keyClick(screen.outlineView(), Qt::Key_Delete);  // asks, like the button
  answer("Cancel");
  QTest::qWait(700);
  EXPECT_EQ(screen.progress(), nullptr);
  EXPECT_TRUE(test::exists(dir / "a.bin"));
}

// The check boxes as the outline shows them, after the clicks of each case.
TEST_F(ListFileView, CheckBoxRules) {
  dir.write("three/x", "1");
  dir.write("three/y", "22");
  dir.write("three/z", "333");
  dir.write("mixed/f1", "1");
  dir.write("mixed/f2", "22");
  dir.write("mixed/inner/deep", "4444");
  dir.write("top.txt", "55555");
  scan(dir.path());
  Model* m = screen.model();
  auto view = screen.outlineView();
  struct Case {
    const char* what;
    std::function<void()> act;
    std::vector<std::pair<std::function<QModelIndex()>, const char*>> expect;
    int selectAll;
  };
  auto at = [&](std::string a, std::string b = {}, std::string c = {}) {
    return [=, this] {
      QModelIndex i = find(a);
      if (!b.empty()) i = find(b, i);
      if (!c.empty()) i = find(c, i);
      return i;
    };
  };
  const Case cases[] = {
      {"one of three files",
       [&] { view->expand(at("three")()); click(at("three", "x")()); },
       {{at("three"), "option_a"}, {at("three", "x"), "option_yes"}, {at("three", "y"), "option_no"}},
       2},
      {"all three files",
       [&] {
         view->expand(at("three")());
         for (const char* f : {"x", "y", "z"}) click(at("three", f)());
       },
       {{at("three"), "option_yes"}},
       2},
      {"all entries of a folder holding a folder",
       [&] {
         view->expand(at("mixed")());
         for (const char* f : {"f1", "f2", "inner"}) click(at("mixed", f)());
       },
       {{at("mixed"), "option_a"}, {at("mixed", "inner"), "option_yes"}},
       2},
      {"a collapsed folder: its children take the tick when it opens",
       [&] {
         click(at("mixed")());
         view->expand(at("mixed")());
       },
       {{at("mixed"), "option_yes"}, {at("mixed", "f1"), "option_yes"}, {at("mixed", "inner"), "option_yes"}},
       2},
      {"ticked twice", [&] { click(at("top.txt")()); click(at("top.txt")()); }, {{at("top.txt"), "option_no"}}, 0},
      {"the header box",
       [&] { screen.setAllSelectOrNoSelect(); },
       {{at("three"), "option_yes"}, {at("top.txt"), "option_yes"}},
       1},
      {"the header box twice",
       [&] { screen.setAllSelectOrNoSelect(); screen.setAllSelectOrNoSelect(); },
       {{at("three"), "option_no"}, {at("top.txt"), "option_no"}},
       0},
      {"a protected path shows no box and takes no click",
       [&] {
         Controller::getController().setProtectedPaths({dir / "top.txt"});
         click(at("top.txt")());
       },
       {{at("top.txt"), ""}},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Everything unticked and closed again.
    Controller::getController().setProtectedPaths({});
    Controller::getController().selectAllFileNode(false);
    view->collapseAll();
    for (int r = 0; r < m->rowCount(); ++r) m->nodeAt(m->index(r, 0))->setIsExpand(false);
    c.act();
    for (const auto& [row, img] : c.expect) EXPECT_EQ(image(row()), img);
    EXPECT_EQ(screen.selectAllButSt(), c.selectAll);
    EXPECT_EQ(screen.selectAllButton()->image(),
              c.selectAll == 1 ? "option_yes" : c.selectAll == 0 ? "option_no" : "option_a");
  }
}

TEST_F(ListFileView, TicksAreIgnoredWhileScanning) {
  dir.write("a.bin", "aaa");
  scan(dir.path());
  screen.viewDragAction(dir.path());  // a new scan, seen before it ends
  ASSERT_TRUE(screen.isScan());
  ASSERT_TRUE(QTest::qWaitFor([&] { return Controller::getController().isScanFinished(); }, 10000));
  screen.model()->refresh();
  ASSERT_TRUE(find("a.bin").isValid());
  click(find("a.bin"));
  screen.setAllSelectOrNoSelect();
  EXPECT_EQ(image(find("a.bin")), "option_no");
  EXPECT_EQ(screen.selectAllButSt(), 0);
  screen.deleteFiles();
  EXPECT_EQ(screen.alert(), nullptr);
}

TEST_F(ListFileView, EmptyFolderStaysScanningUntilStop) {
  scan(dir.path());
  EXPECT_TRUE(screen.isScan());
  EXPECT_EQ(screen.progressLabel()->text(), "0.0%");
  EXPECT_FALSE(screen.stopScanButton()->isHidden());
  screen.stopScanButtonAction();
  EXPECT_FALSE(screen.isScan());
  EXPECT_TRUE(screen.stopScanButton()->isHidden());
  EXPECT_TRUE(screen.progressLabel()->isHidden());
  EXPECT_EQ(screen.progressView(), nullptr);
}

// What the progress window shows while each item goes, as the removal
// reaches it.
TEST_F(ListFileView, ProgressWindowReports) {
  struct Case {
    int items;
    int stopAt;  // -1: never
    std::vector<float> seen;
    int left;
  };
  const Case cases[] = {
      {1, -1, {30}, 0},
      {4, -1, {0, 25, 50, 75}, 0},
      {5, 2, {0, 20}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.items);
    TempDir folder;
    for (int i = 0; i < c.items; ++i) folder.write("f" + std::to_string(i), std::string(10 * (c.items - i), 'x'));
    scan(folder.path());
    std::vector<float> seen;
    int removed = 0;
    Controller::getController().setRemover([&](const std::string& path, const removal::ItemIdentity& expected) {
      platform::MainThread::sync([&] {
        seen.push_back(screen.progress()->progressView()->value());
        if (removed + 1 == c.stopAt) screen.progress()->stopButtonAction();
      });
      ++removed;
      return Controller::removeWithOwnRights(path, expected);
    });
    screen.setAllSelectOrNoSelect();
    removeTicked();
    EXPECT_EQ(seen, c.seen);
    EXPECT_EQ(screen.progress()->progressView()->value(), 100);
    EXPECT_EQ(screen.model()->rowCount(), c.left);
    // Stopped or not, no tick is left.
    for (int r = 0; r < screen.model()->rowCount(); ++r) EXPECT_EQ(image(screen.model()->index(r, 0)), "option_no");
    EXPECT_EQ(screen.selectAllButSt(), 0);
  }
}

TEST(OVProgressView, BarWidth) {
  struct Case {
    float value, width, bar;
  };
  for (const Case& c : {Case{0, 727, 10}, Case{1, 727, 10}, Case{50, 440, 220}, Case{99.9f, 440, 440},
                        Case{100, 440, 440}, Case{120, 440, 440}}) {
    EXPECT_FLOAT_EQ(OVProgressView::barWidth(c.value, c.width), c.bar) << c.value << " of " << c.width;
  }
  OVProgressView view(QRect(0, 0, 440, 6));
  view.changeProgressValue(50);
  EXPECT_EQ(view.pProgress1()->width(), 220);
}

}  // namespace
}  // namespace twinsift::large
