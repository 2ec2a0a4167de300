// SPDX-License-Identifier: GPL-3.0-or-later
// The outline's model follows a growing tree with exact change signals.
#include <QAbstractItemModelTester>
#include <QFile>
#include <QPersistentModelIndex>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "largefiles/Controller.h"
#include "largefiles/EumeRoot.h"
#include "largefiles/FileTreeModel.h"
#include "support/TestSupport.h"

using namespace twinsift::large;
using twinsift::test::TempDir;

namespace {
void makeTree(const TempDir& dir) {
  for (int t = 0; t < 6; ++t)
    for (int s = 0; s < 20; ++s)
      for (int f = 0; f < 10; ++f)
        dir.write("t" + std::to_string(t) + "/s" + std::to_string(s) + "/f" + std::to_string(f),
                  std::string(static_cast<size_t>((t * 131 + s * 17 + f * 7) % 400), 'x'));
  dir.write("loose", std::string(999, 'l'));
}

// The model's rows of every fetched list equal the tree's, sizes included.
void expectSame(const FileTreeModel& model, const QModelIndex& parent, const std::vector<FileNode*>& live) {
  if (parent.isValid() && model.canFetchMore(parent)) return;  // not fetched
  ASSERT_EQ(model.rowCount(parent), static_cast<int>(live.size()));
  for (int r = 0; r < model.rowCount(parent); ++r) {
    const QModelIndex i = model.index(r, 0, parent);
    ASSERT_EQ(model.nodeAt(i), live[static_cast<size_t>(r)]);
    EXPECT_EQ(model.data(i, FileTreeModel::RawSizeRole).toULongLong(), live[static_cast<size_t>(r)]->size());
    expectSame(model, i, live[static_cast<size_t>(r)]->children());
  }
}

// The tester's complaints, but one: it fetches folders itself from inside
// its rowsInserted handler and then takes the rows that fetch inserts for a
// nested change of its own.
QStringList complaints;
void collect(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type != QtDebugMsg && type != QtInfoMsg && !message.contains("changeInFlight") &&
      !message.contains("(c.parent)") && !message.contains("XDG_RUNTIME_DIR"))
    complaints << message;
}

TEST(FileTreeModel, FollowsAGrowingTreeWithExactSignals) {
  TempDir dir;
  makeTree(dir);
  Controller controller;
  FileTreeModel model(controller);
  complaints.clear();
  const QtMessageHandler previous = qInstallMessageHandler(collect);
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
  auto tree = std::make_shared<FileTree>();
  model.setTree(tree);
  EumeRoot scan;
  scan.eumeAllRootFileNodeWithRootArr(tree, dir.path(), 1);
  QPersistentModelIndex watched;
  const FileNode* watchedNode = nullptr;
  while (!scan.isFinished()) {
    model.refresh();
    // Open the first rows as a user would while the list grows.
    for (int r = 0; r < std::min(model.rowCount(), 3); ++r) {
      const QModelIndex i = model.index(r, 0);
      if (model.canFetchMore(i)) model.fetchMore(i);
      const QModelIndex child = model.index(0, 0, i);
      if (child.isValid() && model.canFetchMore(child)) model.fetchMore(child);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (!watched.isValid() && model.rowCount() > 0) {
      watched = model.index(model.rowCount() - 1, FileTreeModel::Name);
      watchedNode = model.nodeAt(watched);
    }
  }
  model.refresh();
  expectSame(model, {}, tree->nodes());
  ASSERT_TRUE(watched.isValid());
  EXPECT_EQ(model.nodeAt(watched), watchedNode);  // followed its node through the moves

  // A node taken out of the tree (a removal) leaves its row.
  FileNode* gone = tree->nodes().front();
  {
    std::lock_guard lock(tree->mutex());
    tree->takeOut(gone);
  }
  model.refresh();
  expectSame(model, {}, tree->nodes());
  EXPECT_FALSE(model.indexOf(gone).isValid());
  qInstallMessageHandler(previous);
  EXPECT_TRUE(complaints.isEmpty()) << complaints.join('\n').toStdString();
}

TEST(FileTreeModel, ShowsSizesNamesAndProtectedRows) {
  TempDir dir;
  dir.write("pkg.app/inside", std::string(1500, 'p'));
  dir.write("caf\xe9", std::string(999, 'c'));
  Controller controller;
  controller.setProtectedPaths({dir / "pkg.app"});
  FileTreeModel model(controller);
  auto tree = std::make_shared<FileTree>();
  EumeRoot scan;
  scan.eumeAllRootFileNodeWithRootArr(tree, dir.path());
  scan.waitUntilFinished();
  model.setTree(tree);
  ASSERT_EQ(model.rowCount(), 2);
  const QModelIndex pkg = model.index(0, FileTreeModel::Name);
  EXPECT_EQ(model.data(pkg).toString(), "pkg.app");
  EXPECT_EQ(model.data(model.index(0, FileTreeModel::Size)).toString(), "1.50 KB");
  EXPECT_FALSE(model.hasChildren(pkg));  // a package is shown closed
  EXPECT_FALSE(model.data(model.index(0, FileTreeModel::CheckBox), Qt::CheckStateRole).isValid());
  EXPECT_FALSE(model.flags(model.index(0, FileTreeModel::CheckBox)) & Qt::ItemIsUserCheckable);
  EXPECT_EQ(model.data(model.index(1, FileTreeModel::Name)).toString(), QFile::decodeName("caf\xe9"));
  EXPECT_EQ(model.data(model.index(1, FileTreeModel::Size)).toString(), "999 byte");
  EXPECT_EQ(model.data(model.index(1, FileTreeModel::CheckBox), Qt::CheckStateRole).toInt(), Qt::Unchecked);
  // Decoded for display only; the node keeps the bytes.
  EXPECT_EQ(model.data(model.index(1, FileTreeModel::Path)).toString(), QFile::decodeName((dir / "caf\xe9").c_str()));
  EXPECT_EQ(model.nodeAt(model.index(1, 0))->path(), dir / "caf\xe9");
}

}  // namespace
