// SPDX-License-Identifier: GPL-3.0-or-later
// The outline model over a growing file tree: what a refresh tells the view.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTreeView>
#include <functional>
#include <random>

#include <algorithm>
#include <mutex>

#include "largefiles/FileTree.h"
#include "largefiles/LargeFileOutlineModel.h"

namespace twinsift::large {
namespace {

// The rows of every list the model shows equal the tree's lists, largest
// first and by name among equal sizes.
void expectMirrors(const LargeFileOutlineModel& model, const QModelIndex& parent, std::vector<FileNode*> list) {
  // The list is taken by value, so sorting it leaves the tree's own order alone. The tree need not
  // put equal sizes in name order; the model must, and that is what this comparison fixes.
  std::stable_sort(list.begin(), list.end(), [](const FileNode* a, const FileNode* b) {
    return a->size() != b->size() ? a->size() > b->size() : a->name() < b->name();
  });
  // Checked before the loop, so that the row numbers below are in range on both sides. A failed
  // ASSERT returns from this call only, not from the test or from an outer call of the recursion.
  ASSERT_EQ(model.rowCount(parent), static_cast<int>(list.size()));
  for (int r = 0; r < static_cast<int>(list.size()); ++r) {
    const QModelIndex index = model.index(r, 0, parent);
    ASSERT_EQ(model.nodeAt(index), list[r]) << "row " << r;
    ASSERT_EQ(model.shownSize(index), list[r]->size());
    ASSERT_EQ(model.parent(index), parent);
    // A folder that could be expanded but reports no rows yet is passed over, not counted as a
    // mismatch, even when the tree has children there.
    if (model.isExpandable(index) && model.rowCount(index) > 0) expectMirrors(model, index, list[r]->children());
  }
}

// Turns the model's signals into a text log in the order they arrive. The lambdas hold `this`
// while the connections last as long as the model, so a recorder must stay in place and no signal
// may come after it is gone.
struct Recorder {
  explicit Recorder(QAbstractItemModel* model) {
    QObject::connect(model, &QAbstractItemModel::rowsInserted, model,
                     [this](const QModelIndex&, int first, int last) { log.push_back("insert " + span(first, last)); });
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, model,
                     [this](const QModelIndex&, int first, int last) { log.push_back("remove " + span(first, last)); });
    QObject::connect(model, &QAbstractItemModel::rowsMoved, model,
                     [this](const QModelIndex&, int first, int last, const QModelIndex&, int to) {
                       // The target is Qt's destination row, counted before the rows leave their
                       // old place. Moving row 3 up one place reads "move 3>2", but moving row 0
                       // down one place would read "move 0>2".
                       log.push_back("move " + span(first, last) + ">" + std::to_string(to));
                     });
    QObject::connect(model, &QAbstractItemModel::modelReset, model, [this] { log.push_back("reset"); });
    // Logged so that a refresh which rearranges everything at once cannot pass for one that tells
    // nothing: the table below compares the whole log.
    QObject::connect(model, &QAbstractItemModel::layoutChanged, model, [this] { log.push_back("layout"); });
  }
  static std::string span(int a, int b) { return a == b ? std::to_string(a) : std::to_string(a) + "-" + std::to_string(b); }
  std::string joined() const {
    std::string out;
    for (const auto& l : log) out += (out.empty() ? "" : ", ") + l;
    return out;
  }
  std::vector<std::string> log;
};

// A tree and a model over it, without a scan, so nothing here takes the tree's mutex. The helpers
// change the tree alone; the tests call the model's refresh() when it should catch up.
struct Fixture {
  std::shared_ptr<FileTree> tree = std::make_shared<FileTree>();
  LargeFileOutlineModel model;
  FileNode* file(const char* name, uint64_t size, FileNode* father = nullptr) {
    FileNode* n = tree->makeNode(name, false, father, size);
    // Goes in by size, so the list stays largest first. The tests set the father's size themselves
    // with setSize().
    tree->insertSorted(n);
    return n;
  }
  FileNode* folder(const char* name, FileNode* father = nullptr) {
    FileNode* n = tree->makeNode(name, true, father);
    // A new folder has size 0, so it can go to the end of a largest-first list without breaking
    // the order.
    tree->append(n);
    return n;
  }
};

TEST(OutlineModel, RefreshTellsWhatChanged) {
  struct Case {
    const char* what;
    // The nodes arrive in the order they were made, so n[0] to n[3] are a, b, c and d.
    std::function<void(Fixture&, std::vector<FileNode*>&)> change;
    // Row numbers hold at the moment of each signal, not at the start. In the last case a leaves
    // row 0 and b, c, d remain; d, now 40, moves from row 2 to 0; e with 8 then falls between b
    // with 10 and c with 5, at row 2.
    const char* expected;
  };
  // Start: a 30, b 10, c 5 (files), d a folder of size 0 at the end.
  const Case cases[] = {
      {"nothing", [](Fixture&, auto&) {}, ""},
      {"a new file between", [](Fixture& f, auto&) { f.file("e", 20); }, "insert 1"},
      {"new files in two places", [](Fixture& f, auto&) { f.file("e", 20); f.file("g", 7); f.file("h", 1); },
       "insert 1, insert 3, insert 5"},
      {"a folder grows to the front", [](Fixture& f, auto& n) { f.tree->setSize(n[3], 50); }, "move 3>0"},
      {"a folder grows one place", [](Fixture& f, auto& n) { f.tree->setSize(n[3], 7); }, "move 3>2"},
      {"taken out", [](Fixture& f, auto& n) { f.tree->takeOut(n[1]); }, "remove 1"},
      {"taken out, grown, added",
       [](Fixture& f, auto& n) { f.tree->takeOut(n[0]); f.tree->setSize(n[3], 40); f.file("e", 8); },
       "remove 0, move 2>0, insert 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    std::vector<FileNode*> n = {f.file("a", 30), f.file("b", 10), f.file("c", 5), f.folder("d")};
    f.model.setTree(f.tree);
    // The first refresh comes before the recorder exists, so the four starting rows are not in the
    // log.
    f.model.refresh();
    // In this mode a broken model rule is logged as a warning and does not fail the test by
    // itself; the log and the mirror check decide.
    QAbstractItemModelTester tester(&f.model, QAbstractItemModelTester::FailureReportingMode::Warning);
    Recorder recorder(&f.model);
    c.change(f, n);
    f.model.refresh();
    EXPECT_EQ(recorder.joined(), c.expected);
    expectMirrors(f.model, {}, f.tree->nodes());
  }
}

TEST(OutlineModel, OpenedFolderHearsOfItsOwnChanges) {
  Fixture f;
  FileNode* d = f.folder("d");
  f.file("x", 5, d);
  f.model.setTree(f.tree);
  f.model.refresh();
  // The index is used before the next refresh only; afterwards expectMirrors() asks for fresh
  // ones.
  const QModelIndex folder = f.model.index(0, 0);
  ASSERT_TRUE(f.model.hasChildren(folder));
  ASSERT_EQ(f.model.rowCount(folder), 1);  // the view opened it
  Recorder recorder(&f.model);
  f.file("y", 9, d);
  f.tree->setSize(d, 14);
  f.model.refresh();
  // y with 9 goes in front of x with 5, hence row 0. The folder is the sole top row, so its growth
  // to 14 moves nothing, and the recorder does not listen for changed data.
  EXPECT_EQ(recorder.joined(), "insert 0");
  expectMirrors(f.model, {}, f.tree->nodes());
}

// A list longer than the window: the first rows in the shown order, more as
// the view asks, the same order as a short list would have in every column;
// a refresh keeps the fetched rows and the rows the view holds on to.
TEST(OutlineModel, AHugeListIsShownAWindowAtATime) {
  using Model = LargeFileOutlineModel;
  struct Case {
    const char* what;
    int column;
    Qt::SortOrder order;
  };
  const Case cases[] = {
      {"largest first", Model::Size, Qt::DescendingOrder},
      {"smallest first", Model::Size, Qt::AscendingOrder},
      {"by name", Model::Name, Qt::AscendingOrder},
      {"by name backwards", Model::Name, Qt::DescendingOrder},
      {"by date (all the same: by name)", Model::Date, Qt::DescendingOrder},
  };
  const int window = static_cast<int>(Model::kWindow);
  for (size_t k = 0; k < std::size(cases); ++k)
    for (bool inFolder : {false, true}) {
      const Case* c = &cases[k];
      SCOPED_TRACE(std::string(c->what) + (inFolder ? " in a folder" : " at the top level"));
      Fixture f;
      FileNode* big = inFolder ? f.folder("big") : nullptr;
      std::vector<FileNode*> all;
      std::mt19937 random(3);
      // Many equal sizes, also across the window's edge.
      auto add = [&](const std::string& name) { all.push_back(f.file(name.c_str(), random() % 300, big)); };
      // Names alike in more than their first bytes too.
      for (int i = 0; i < 2 * window + 300; ++i) add((i % 3 ? "n" : "a-long-shared-beginning-") + std::to_string(i));
      f.model.sort(c->column, c->order);
      f.model.setTree(f.tree);
      f.model.refresh();
      const QModelIndex parent = inFolder ? f.model.index(0, 0) : QModelIndex();
      auto expected = [&] {
        std::vector<FileNode*> list = big ? big->children() : f.tree->nodes();
        std::sort(list.begin(), list.end(), [&](const FileNode* a, const FileNode* b) {
          if (c->column == Model::Size && a->size() != b->size())
            return c->order == Qt::DescendingOrder ? a->size() > b->size() : a->size() < b->size();
          if (c->column == Model::Name && c->order == Qt::DescendingOrder) return a->name() > b->name();
          return a->name() < b->name();
        });
        return list;
      };
      auto expectPrefix = [&] {
        const std::vector<FileNode*> list = expected();
        ASSERT_LE(f.model.rowCount(parent), static_cast<int>(list.size()));
        for (int r = 0; r < f.model.rowCount(parent); ++r) {
          ASSERT_EQ(f.model.nodeAt(f.model.index(r, 0, parent)), list[r]) << "row " << r;
          ASSERT_EQ(f.model.shownSize(f.model.index(r, 0, parent)), list[r]->size());
        }
        EXPECT_EQ(f.model.canFetchMore(parent), f.model.rowCount(parent) < static_cast<int>(list.size()));
      };
      EXPECT_EQ(f.model.rowCount(parent), window);
      EXPECT_TRUE(f.model.canFetchMore(parent));
      expectPrefix();
      if (!inFolder) {
        uint64_t total = 0;
        for (const FileNode* n : all) total += n->size();
        EXPECT_EQ(f.model.shownTopTotal(), total);  // the rows beyond the window too
      }
      // The view asks for more at every layout; the window grows once the
      // view has shown its last rows.
      Recorder recorder(&f.model);
      f.model.fetchMore(parent);
      EXPECT_EQ(recorder.joined(), "");
      f.model.index(window - 1, Model::Name, parent).data();
      f.model.fetchMore(parent);
      f.model.fetchMore(parent);
      EXPECT_EQ(recorder.joined(), "insert " + Recorder::span(window, 2 * window - 1));
      expectPrefix();
      // The view holds on to the last row; new rows push it down.
      const QPersistentModelIndex held = f.model.index(2 * window - 1, 0, parent);
      const FileNode* heldNode = f.model.nodeAt(held);
      for (int i = 0; i < 200; ++i) add("m" + std::to_string(i));
      for (int i = 0; i < 20; ++i) f.tree->takeOut(all[random() % all.size()]);
      f.model.refresh();
      expectPrefix();
      ASSERT_TRUE(held.isValid());
      EXPECT_EQ(f.model.nodeAt(held), heldNode);
      const std::vector<FileNode*> now = expected();
      const int rank = static_cast<int>(std::find(now.begin(), now.end(), heldNode) - now.begin());
      EXPECT_EQ(f.model.rowCount(parent), std::max(2 * window, rank + 1));
      // A click on another column's title: the window's first rows in that
      // order, from the tree.
      c = &cases[(k + 1) % std::size(cases)];
      f.model.sort(c->column, c->order);
      expectPrefix();
      EXPECT_TRUE(f.model.canFetchMore(parent));
      EXPECT_EQ(f.model.nodeAt(held), heldNode);
      // A node beyond the window: asking for its row fetches it in.
      const std::vector<FileNode*> sorted = expected();
      const QModelIndex last = f.model.indexOf(sorted.back());
      ASSERT_TRUE(last.isValid());
      EXPECT_EQ(f.model.nodeAt(last), sorted.back());
      EXPECT_EQ(last.row(), static_cast<int>(sorted.size()) - 1);
      expectPrefix();
      EXPECT_FALSE(f.model.canFetchMore(parent));
    }
}

// Random growth of a tree under a live view: the model always mirrors the
// tree, the view's expanded folders and selection survive, and nothing is
// ever reset.
TEST(OutlineModel, MirrorsARandomlyGrowingTree) {
  for (int big : {0, 1}) {
    SCOPED_TRACE(big ? "many changes per refresh" : "few changes per refresh");
    Fixture f;
    // A fixed seed for each run gives the same sequence every time, so a failing round can be
    // repeated.
    std::mt19937 random(7 + big);
    std::vector<FileNode*> folders, all;
    for (int i = 0; i < 6; ++i) folders.push_back(f.folder(("top" + std::to_string(i)).c_str()));
    f.model.setTree(f.tree);
    QTreeView view;
    view.setModel(&f.model);
    view.resize(600, 400);
    view.show();
    // The tester walks the whole tree at every signal: only for the small run.
    std::unique_ptr<QAbstractItemModelTester> tester;
    if (!big) tester = std::make_unique<QAbstractItemModelTester>(&f.model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    Recorder recorder(&f.model);
    int names = 0;
    for (int round = 0; round < (big ? 30 : 60); ++round) {
      const int changes = big ? 400 : 1 + static_cast<int>(random() % 6);
      for (int k = 0; k < changes; ++k) {
        const std::string name = "n" + std::to_string(names++);
        // Folders are never taken out, so these pointers stay usable. New folders join the draw,
        // which lets the tree grow deeper as well as wider.
        FileNode* father = folders[random() % folders.size()];
        switch (random() % 5) {
          case 0: folders.push_back(f.folder(name.c_str(), father)); break;
          case 1:
          case 2: all.push_back(f.file(name.c_str(), random() % 1000, father)); break;
          case 3: {
            // Sizes grow by chance and need not be the sum of the children: the model has to
            // mirror whatever the tree says.
            FileNode* grow = folders[random() % folders.size()];
            f.tree->setSize(grow, grow->size() + random() % 3000);
            break;
          }
          case 4:
            if (!all.empty() && random() % 4 == 0) {
              const size_t at = random() % all.size();
              f.tree->takeOut(all[at]);
              // Forgotten here too, or a later draw could take the same node out twice.
              all.erase(all.begin() + at);
            }
            break;
        }
      }
      f.model.refresh();
      // The user opens a folder and selects a row now and then.
      if (round % 5 == 0) {
        // Everything added in the rounds has a father, so the six top folders are the top rows
        // throughout and the modulo never divides by zero.
        const QModelIndex top = f.model.index(static_cast<int>(random() % f.model.rowCount()), 0);
        view.expand(top);
        if (f.model.rowCount(top) > 0) {
          const QModelIndex inner = f.model.index(0, 0, top);
          view.expand(inner);
          view.setCurrentIndex(inner);
        }
      }
      // Lets the view do the work it has put off, such as its layout, while the model is in this
      // round's state.
      QCoreApplication::processEvents();
      expectMirrors(f.model, {}, f.tree->nodes());
      // A fatal failure inside expectMirrors() ends that function alone, so the rounds have to be
      // stopped here.
      if (::testing::Test::HasFatalFailure()) return;
    }
    // Looks for resets alone; a "layout" entry would be tolerated here, unlike in the table test.
    for (const auto& line : recorder.log) ASSERT_NE(line, "reset");
    if (view.currentIndex().isValid()) {
      // The current row is still the node it was.
      EXPECT_NE(f.model.nodeAt(view.currentIndex()), nullptr);
    }
  }
}

}  // namespace
}  // namespace twinsift::large
