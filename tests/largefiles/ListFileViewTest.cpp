// SPDX-License-Identifier: GPL-3.0-or-later
// The Large File Finder tab offscreen: choose, scan, tick, delete through the
// progress window.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include "app/mainwindow/ListFileViewControllerDelagate.h"
#include "largefiles/Controller.h"
#include "largefiles/FileTreeModel.h"
#include "largefiles/ListFileViewController.h"
#include "largefiles/OVProgressView.h"
#include "largefiles/ProgressWindowController.h"
#include "support/TestSupport.h"

using namespace twinsift::large;
using twinsift::test::TempDir;

namespace {
struct MainWindow : twinsift::app::ListFileViewControllerDelagate {
  int detail = 0, back = 0;
  std::vector<std::string> previews;
  void listFileBackButtonAction() override { ++back; }
  void showDetailPage() override { ++detail; }
  void pereviewFileWithFileNodePath(const std::string& path) override { previews.push_back(path); }
};

class ListFileView : public testing::Test {
 protected:
  void SetUp() override {
    dir.write("big/a", std::string(3000, 'a'));
    dir.write("big/b", std::string(2000, 'b'));
    dir.write("small", std::string(100, 's'));
    dir.write("keep", std::string(50, 'k'));
    screen.setMainWindow(&window);
    screen.setDetagate(&mainWindow);
    window.show();
    screen.listView()->resize(800, 444);
    screen.listView()->show();  // the main window would show it in its content area
  }
  void scanToTheEnd() {
    screen.viewDragAction(dir.path());
    ASSERT_TRUE(QTest::qWaitFor([] { return Controller::getController().isScanFinished(); }, 10000));
    screen.reloadTreeList();  // what the 2-second timer does
  }
  QModelIndex row(const std::string& name, const QModelIndex& parent = {}) {
    FileTreeModel* model = screen.model();
    for (int r = 0; r < model->rowCount(parent); ++r)
      if (model->data(model->index(r, FileTreeModel::Name, parent)).toString().toStdString() == name)
        return model->index(r, FileTreeModel::CheckBox, parent);
    return {};
  }
  void tick(const QModelIndex& index) { screen.model()->setData(index, Qt::Checked, Qt::CheckStateRole); }
  QMessageBox* alert() { return window.findChild<QMessageBox*>("deleteAlert"); }
  void answer(const QString& button) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return alert() && alert()->isVisible(); }, 5000));
    for (QAbstractButton* b : alert()->buttons())
      if (b->text() == button) b->click();
  }

  TempDir dir;
  QWidget window;
  MainWindow mainWindow;
  ListFileViewController screen{"ListFileViewController"};
};

TEST_F(ListFileView, ChooseScanTickAndDeleteThroughTheProgressWindow) {
  screen.viewDragAction(dir.path());
  EXPECT_EQ(mainWindow.detail, 1);
  EXPECT_TRUE(screen.isScan());
  ASSERT_NE(screen.progressView(), nullptr);
  ASSERT_TRUE(QTest::qWaitFor([] { return Controller::getController().isScanFinished(); }, 10000));
  screen.reloadTreeList();
  EXPECT_FALSE(screen.isScan());
  EXPECT_EQ(screen.progressView(), nullptr);
  EXPECT_TRUE(screen.stopScanButton()->isHidden());
  ASSERT_EQ(screen.model()->rowCount(), 3);
  EXPECT_EQ(screen.model()->data(screen.model()->index(0, FileTreeModel::Size)).toString(), "5.00 KB");

  tick(row("big"));
  EXPECT_EQ(screen.selectAllButSt(), 2);
  EXPECT_TRUE(screen.deleteButton()->isEnabled());
  // Expanding the ticked folder carries its tick to its children.
  screen.outlineView()->expand(row("big").siblingAtColumn(0));
  ASSERT_TRUE(QTest::qWaitFor([&] { return screen.model()->rowCount(row("big").siblingAtColumn(0)) == 2; }, 5000));
  EXPECT_EQ(screen.model()->data(row("a", row("big").siblingAtColumn(0)), Qt::CheckStateRole).toInt(), Qt::Checked);
  tick(row("small"));

  screen.deleteFiles();
  answer("Sure");
  ASSERT_TRUE(QTest::qWaitFor([&] { return screen.progress() != nullptr; }, 5000));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return !screen.progress()->isVisible() && !Controller::getController().isRemoving(); }, 10000));
  EXPECT_EQ(screen.progress()->progressView()->value(), 100.0f);
  EXPECT_FALSE(twinsift::test::exists(dir / "big"));
  EXPECT_FALSE(twinsift::test::exists(dir / "small"));
  EXPECT_TRUE(twinsift::test::exists(dir / "keep"));
  ASSERT_EQ(screen.model()->rowCount(), 1);
  EXPECT_EQ(screen.model()->data(screen.model()->index(0, FileTreeModel::Name)).toString(), "keep");
  EXPECT_EQ(screen.selectAllButSt(), 0);
  EXPECT_FALSE(screen.deleteButton()->isEnabled());
}

TEST_F(ListFileView, CancelRemovesNothingAndTicksWaitForTheScanToEnd) {
  scanToTheEnd();
  screen.selectAllButton()->click();  // select all
  EXPECT_EQ(screen.selectAllButSt(), 1);
  EXPECT_EQ(screen.selectAllButton()->checkState(), Qt::Checked);
  screen.deleteFiles();
  answer("Cancel");
  QTest::qWait(700);
  EXPECT_EQ(screen.progress(), nullptr);
  for (const char* name : {"big/a", "small", "keep"}) EXPECT_TRUE(twinsift::test::exists(dir / name)) << name;
  screen.selectAllButton()->click();  // and none
  EXPECT_EQ(screen.selectAllButSt(), 0);

  // Back to the start page, then a new scan: while it runs, ticks do nothing.
  screen.backButtonAction();
  EXPECT_EQ(mainWindow.back, 1);
  EXPECT_EQ(screen.model()->rowCount(), 0);
  screen.viewDragAction(dir.path());
  screen.reloadTreeList();
  ASSERT_TRUE(QTest::qWaitFor([&] { return screen.model()->refresh(), screen.model()->rowCount() > 0; }, 5000));
  if (screen.isScan()) {
    tick(screen.model()->index(0, FileTreeModel::CheckBox));
    EXPECT_EQ(screen.model()->data(screen.model()->index(0, FileTreeModel::CheckBox), Qt::CheckStateRole).toInt(),
              Qt::Unchecked);
  }
  screen.stopScanButtonAction();
  EXPECT_FALSE(screen.isScan());
  EXPECT_TRUE(screen.stopScanButton()->isHidden());
}

TEST(OVProgressView, TheBarIsNeverNarrowerThanTenAndFillsNearTheEnd) {
  OVProgressView view(QRect(0, 0, 200, 3));
  struct Case {
    float value;
    int width;
  };
  for (const Case& c : {Case{0, 10}, Case{2, 10}, Case{50, 100}, Case{99.4f, 198}, Case{99.6f, 200}, Case{100, 200}}) {
    view.changeProgressValue(c.value);
    EXPECT_EQ(view.pProgress1()->width(), c.width) << c.value;
    EXPECT_EQ(view.pProgress1()->height(), 3);
  }
}

}  // namespace
