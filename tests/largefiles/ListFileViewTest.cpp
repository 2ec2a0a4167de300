// SPDX-License-Identifier: GPL-3.0-or-later
// The Large File Finder tab offscreen: a real scan of a temporary folder,
// ticks as the outline shows them, removal through the progress window.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QClipboard>
#include <QDialog>
#include <QHeaderView>
#include <QPushButton>
#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "largefiles/Controller.h"
#include "largefiles/FileTree.h"
#include "largefiles/LargeFileMap.h"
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

// Drives the tab the way a user would and checks what it shows and what happens on disk. The
// fixture places the real screen in a shown window; a test writes files to a temporary folder,
// scans it through viewDragAction, waits for the Controller and calls reloadTreeList, then reads
// the rows through the model. Removal goes from deleteFiles over the confirmation sheet to the
// progress window. The Controller is reached through getController() and outlives a single test,
// so the fixture's destructor stops its work and resets its hooks. Waits run the event loop,
// because results have to reach the main thread.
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
  // Scan and removal have to end before the hooks are reset, since hooks set by tests refer to
  // local variables. The view is then taken out of the window, because a QWidget deletes its
  // children.
  ~ListFileView() override {
    Controller& c = Controller::getController();
    c.stopScan();
    c.waitForRemoval();
    if (c.eumeRoot()) c.eumeRoot()->waitUntilFinished();
    c.setRemover(Controller::removeWithOwnRights);
    c.setFolderHook(nullptr);
    c.setProtectedPaths({});
    screen.listView()->setParent(nullptr);
  }

  // Scans `path` and waits until the scan has ended and was shown.
  void scan(const std::string& path) {
    // A failed ASSERT leaves only this helper, so the calling test goes on after a timeout.
    screen.viewDragAction(path);
    Controller& c = Controller::getController();
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.isScanFinished(); }, 10000));
    // A finished scan alone does not make the page idle; isScan() turns false only once the result
    // has been taken over here.
    screen.reloadTreeList();
  }
  // Looks only at the direct children of the parent, where an invalid parent means the top level.
  // Returns an invalid index when no name matches.
  QModelIndex find(const std::string& name, const QModelIndex& parent = {}) {
    Model* m = screen.model();
    for (int r = 0; r < m->rowCount(parent); ++r) {
      const QModelIndex i = m->index(r, 0, parent);
      if (m->nodeAt(i)->displayName() == name) return i;
    }
    return {};
  }
  // Takes an index of any column and moves to the check box of its row. The result is empty for a
  // row without a box.
  QString image(const QModelIndex& row) { return row.siblingAtColumn(Model::CheckBox).data(Model::ImageRole).toString(); }
  // Calls the screen's handler directly instead of sending a mouse event, so the row need not be
  // scrolled into view.
  void click(const QModelIndex& row, int column = Model::CheckBox) {
    screen.outlineViewSetObjectValue(row.siblingAtColumn(column));
  }
  // Each entry joins the name and the size text, as in "a.bin 30 byte", so one comparison covers
  // order, names and sizes.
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
    // The window of an earlier removal may still be there, so the wait below looks for a different
    // pointer, not just for one that is set.
    const ProgressWindowController* before = screen.progress();
    screen.deleteFiles();
    answer("Sure");
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.progress() && screen.progress() != before; }, 3000));
    EXPECT_TRUE(screen.progress()->window()->isModal());
    // Both must hold: the removal has ended and the window has closed. Rows and files are checked
    // right after this.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !Controller::getController().isRemoving() && !screen.progress()->window()->isVisible(); }, 10000));
  }

  // Members are destroyed in reverse order, so the screen goes first, while the window and the
  // pages it points to still exist.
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

  // Called directly instead of through scan(), to see the page between the start of the scan and
  // the takeover of its result.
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
  // The folder counts everything below it, 100 + 50 = 150, and so comes first.
  EXPECT_EQ(shownNames(), (std::vector<std::string>{"sub 150 byte", "a.bin 30 byte", "Tool.app 7 byte",
                                                    "small.txt 5 byte"}));
  // A package shows closed, a folder opens.
  EXPECT_FALSE(screen.model()->hasChildren(find("Tool.app")));
  EXPECT_TRUE(screen.model()->hasChildren(find("sub")));
  // A file offers a preview and a folder does not, but a folder can still be located.
  EXPECT_EQ(find("a.bin").siblingAtColumn(Model::Pareview).data(Model::ImageRole).toString(), "preview");
  EXPECT_EQ(find("sub").siblingAtColumn(Model::Pareview).data(Model::ImageRole).toString(), "");
  EXPECT_EQ(find("sub").siblingAtColumn(Model::OpenFinder).data(Model::ImageRole).toString(), "locate");

  EXPECT_FALSE(screen.deleteButton()->buttonEnabled());
  click(find("a.bin"));
  click(find("sub"));
  EXPECT_EQ(image(find("a.bin")), "option_yes");
  // The state is 0 for no tick, 1 for all and 2 for some. Here two of four rows are ticked.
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
  // Going back also empties the list.
  EXPECT_EQ(screen.model()->rowCount(), 0);
}

TEST_F(ListFileView, AMouseClickOrSpaceTicksOnce) {
  dir.write("a.bin", "aaa");
  scan(dir.path());
  auto* view = screen.outlineView();
  const QModelIndex box = find("a.bin").siblingAtColumn(Model::CheckBox);
  // Sends a real event through the view. If press and release both toggled the box, it would end
  // up as "option_no" again.
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(box).center());
  EXPECT_EQ(image(box), "option_yes");
  // The current cell is in the name column, so Space has to act on the row and not just on the box
  // cell.
  view->setCurrentIndex(find("a.bin").siblingAtColumn(Model::Name));
  QTest::keyClick(view, Qt::Key_Space);
  EXPECT_EQ(image(box), "option_no");
}

TEST_F(ListFileView, CancelRemovesNothing) {
  dir.write("a.bin", "aaa");
  scan(dir.path());
  click(find("a.bin"));
  // Keyboard focus takes effect only in an active window.
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  screen.outlineView()->setFocus();
  QTest::keyClick(screen.outlineView(), Qt::Key_Delete);  // asks, like the button
  answer("Cancel");
  // Gives a removal started by mistake time to show up before the checks.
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
    // The rows are stored as functions and looked up after the action, when expanding may have
    // fetched children that did not exist as rows before.
    std::vector<std::pair<std::function<QModelIndex()>, const char*>> expect;
    int selectAll;
  };
  // The returned lambda copies the names, because it is called long after these parameters are
  // gone. Empty names end the descent, so at("mixed", "inner") goes two levels deep.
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
         // All three entries are ticked, yet the folder stays at "option_a", unlike "three" above,
         // which holds only files and turns to "option_yes".
         view->expand(at("mixed")());
         for (const char* f : {"f1", "f2", "inner"}) click(at("mixed", f)());
       },
       {{at("mixed"), "option_a"}, {at("mixed", "inner"), "option_yes"}},
       2},
      {"a collapsed folder: its children take the tick when it opens",
       [&] {
         // The click has to come before the expansion: the case is about children that receive the
         // folder's tick only when they are first shown.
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
         // Set inside the action, since the loop clears the protected paths before each case.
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
    // All cases share one scan, so ticks left by one case would change the next one's result.
    Controller::getController().selectAllFileNode(false);
    view->collapseAll();
    // The expanded state is also kept in the nodes, so collapsing the view alone would not restore
    // the start.
    for (int r = 0; r < m->rowCount(); ++r) m->nodeAt(m->index(r, 0))->setIsExpand(false);
    c.act();
    for (const auto& [row, img] : c.expect) EXPECT_EQ(image(row()), img);
    EXPECT_EQ(screen.selectAllButSt(), c.selectAll);
    // The header box follows the same state: 1 shows "option_yes", 0 "option_no" and 2 the mixed
    // "option_a".
    EXPECT_EQ(screen.selectAllButton()->image(),
              c.selectAll == 1 ? "option_yes" : c.selectAll == 0 ? "option_no" : "option_a");
  }
}

TEST_F(ListFileView, TicksAreIgnoredWhileScanning) {
  dir.write("a.bin", "aaa");
  scan(dir.path());
  screen.viewDragAction(dir.path());  // a new scan, seen before it ends
  // This holds until reloadTreeList takes over the result. The test never calls it, so the page
  // still counts as scanning after the walk has ended.
  ASSERT_TRUE(screen.isScan());
  ASSERT_TRUE(QTest::qWaitFor([&] { return Controller::getController().isScanFinished(); }, 10000));
  // Brings in the rows without ending the page's scan state, so there is a row to click.
  screen.model()->refresh();
  ASSERT_TRUE(find("a.bin").isValid());
  click(find("a.bin"));
  screen.setAllSelectOrNoSelect();
  EXPECT_EQ(image(find("a.bin")), "option_no");
  EXPECT_EQ(screen.selectAllButSt(), 0);
  // Without a tick, and during a scan, no confirmation may appear.
  screen.deleteFiles();
  EXPECT_EQ(screen.alert(), nullptr);
}

// A folder of more entries than the outline's window: the view fetches
// rows as it scrolls; a row fetched in later (here through the map) ticks
// and goes like the first ones.
TEST_F(ListFileView, ARowBeyondTheWindowTicksAndGoes) {
  const int count = 3 * static_cast<int>(Model::kWindow) + 100;
  for (int i = 0; i < count; ++i) dir.write("big/f" + std::to_string(i), std::string(1 + i % 97, 'x'));
  dir.write("big/tiny", "");
  scan(dir.path());
  Model* model = screen.model();
  const QModelIndex big = find("big");
  screen.outlineView()->expand(big);
  const int shown = model->rowCount(big);
  EXPECT_LT(shown, count + 1);
  // At the end of the rows the view asks for more.
  screen.outlineView()->scrollToBottom();
  EXPECT_TRUE(QTest::qWaitFor([&] { return model->rowCount(big) > shown; }, 3000));
  EXPECT_LT(model->rowCount(big), count + 1);
  const FileNode* tiny = nullptr;
  {
    std::lock_guard lock(screen.rootNodeArr()->mutex());
    for (const FileNode* n : model->nodeAt(big)->children())
      if (n->name() == "tiny") tiny = n;
  }
  ASSERT_TRUE(tiny);
  ASSERT_TRUE(screen.map()->selectInOutline(tiny));
  const QModelIndex row = screen.outlineView()->currentIndex();
  EXPECT_EQ(model->nodeAt(row), tiny);
  EXPECT_EQ(row.row(), count);  // the smallest: the last row
  click(row);
  EXPECT_EQ(image(row), "option_yes");
  EXPECT_EQ(screen.selectAllButSt(), 2);
  removeTicked();
  EXPECT_FALSE(test::exists(dir / "big/tiny"));
  EXPECT_TRUE(test::exists(dir / "big/f0"));
  EXPECT_FALSE(model->indexOf(tiny).isValid());
  EXPECT_EQ(model->rowCount(big), count);
}

TEST_F(ListFileView, AnEmptyFolderEndsTheScanAndSaysSo) {
  scan(dir.path());
  EXPECT_FALSE(screen.isScan());
  EXPECT_TRUE(screen.stopScanButton()->isHidden());
  EXPECT_TRUE(screen.progressLabel()->isHidden());
  EXPECT_EQ(screen.progressView(), nullptr);
  EXPECT_EQ(screen.sortTimer(), nullptr);
  EXPECT_EQ(screen.stateText(), "This folder is empty.");
  // The title is the bare path; the total and file count seen after other scans are absent.
  EXPECT_EQ(screen.titleLabel()->text().toStdString(), dir.path());
}

// Runs the rest of a scope with the effective user nobody (every thread of
// the process: glibc hands seteuid to all of them), when the test runs as
// root, who would read a folder of mode 000 regardless.
class AsNobody {
 public:
  AsNobody() {
    // An ordinary user is already refused by mode 000 and needs no switch.
    if (::geteuid() != 0) return;
    const passwd* pw = ::getpwnam("nobody");
    // The group goes first, because once the user is no longer root the process may not change its
    // group.
    if (pw && ::setegid(pw->pw_gid) == 0 && ::seteuid(pw->pw_uid) == 0) m_switched = true;
  }
  ~AsNobody() {
    if (!m_switched) return;
    // The reverse order: root's user id has to be back before the group can be set.
    EXPECT_EQ(::seteuid(0), 0);
    EXPECT_EQ(::setegid(0), 0);
  }
  // Asks for the effective user rather than m_switched, so a run that never was root counts as
  // well.
  bool ok() const { return ::geteuid() != 0; }

 private:
  bool m_switched = false;
};

TEST_F(ListFileView, AnUnreadableFolderIsSaidAndMarked) {
  // The other user must be able to pass through the temporary folder to reach the ones inside.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  dir.write("open/a.bin", std::string(40, 'a'));
  dir.write("open/locked/secret.bin", std::string(900, 's'));
  dir.write("closed/x.bin", std::string(9, 'x'));
  // The modes change only after the files are written, since mode 0 denies creating entries to
  // anyone but root.
  ASSERT_EQ(::chmod((dir / "open/locked").c_str(), 0), 0);
  ASSERT_EQ(::chmod((dir / "closed").c_str(), 0), 0);
  {
    // The block ends before the modes are restored, because only the owner or root may change
    // them.
    AsNobody nobody;
    ASSERT_TRUE(nobody.ok());
    scan(dir / "closed");
    EXPECT_FALSE(screen.isScan());
    EXPECT_TRUE(screen.stopScanButton()->isHidden());
    EXPECT_EQ(screen.stateText(), "The folder cannot be read: Permission denied");
    EXPECT_EQ(screen.model()->rowCount(), 0);
    EXPECT_FALSE(screen.selectAllButton()->isVisible());

    // A folder below that cannot be read says so where its size would be.
    scan(dir / "open");
    EXPECT_EQ(screen.stateText(), "");
    // The 900 bytes inside "locked" are not known to the scan. The row shows the reason in place
    // of a size, and the title below counts only the 40 bytes of a.bin.
    EXPECT_EQ(shownNames(), (std::vector<std::string>{"a.bin 40 byte", "locked cannot be read"}));
    EXPECT_EQ(find("locked").siblingAtColumn(Model::Size).data(Qt::ToolTipRole).toString(),
              "The folder cannot be read: Permission denied");
    EXPECT_EQ(screen.titleLabel()->text().toStdString(), dir / "open" + " — 40 byte in 1 file");
  }
  ::chmod((dir / "open/locked").c_str(), 0755);
  ::chmod((dir / "closed").c_str(), 0755);
}

TEST_F(ListFileView, AFolderRenamedAwayDuringTheScanIsSaid) {
  dir.write("chosen/y.bin", std::string(5, 'y'));
  dir.write("chosen/sub/x.bin", std::string(7, 'x'));
  Controller& c = Controller::getController();
  // The walk reaches "sub" after the chosen folder was listed: the folder
  // goes away right then, before the walk can end.
  std::atomic<bool> renamed{false};
  // The hook is called during the walk, off the test's own flow, hence the atomic flag. It refers
  // to locals and is cleared before they go.
  c.setFolderHook([&](const FileNode* folder) {
    // exchange returns the old value, so the rename is tried once even if the hook sees "sub"
    // again.
    if (folder->name() == "sub" && !renamed.exchange(true))
      EXPECT_EQ(::rename((dir / "chosen").c_str(), (dir / "elsewhere").c_str()), 0);
  });
  scan(dir / "chosen");
  c.setFolderHook(nullptr);
  EXPECT_TRUE(renamed);
  EXPECT_FALSE(screen.isScan());
  EXPECT_TRUE(screen.stopScanButton()->isHidden());
  EXPECT_EQ(screen.stateText(), "The folder no longer exists");
  // Rows found before the folder went away are not kept.
  EXPECT_EQ(screen.model()->rowCount(), 0);
  screen.setAllSelectOrNoSelect();
  // Ticking everything in an empty list leaves the state at 0, not 1, so the delete button stays
  // disabled.
  EXPECT_EQ(screen.selectAllButSt(), 0);
  EXPECT_FALSE(screen.deleteButton()->buttonEnabled());

  // Gone before the scan starts: the same.
  scan(dir / "chosen");
  EXPECT_EQ(screen.stateText(), "The folder no longer exists");
}

TEST_F(ListFileView, HeaderClicksSortBothWays) {
  struct F {
    const char* name;
    size_t size;
    time_t mtime;
  };
  for (const F& f : {F{"b.bin", 30, 1580000000}, F{"a.bin", 10, 1650000000}, F{"c.bin", 10, 1620000000},
                     F{"d.bin", 20, 1550000000}}) {
    const std::string path = dir.write(f.name, std::string(f.size, 'z'));
    // The second entry is the modification time; the first, the access time, gets the same value.
    // Both are set before the scan that reads them.
    const timespec times[2] = {{f.mtime, 0}, {f.mtime, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  }
  scan(dir.path());
  auto names = [&] {
    std::string out;
    for (int r = 0; r < screen.model()->rowCount(); ++r)
      out += (r ? " " : "") + std::string(screen.model()->nodeAt(screen.model()->index(r, 0))->name());
    return out;
  };
  QHeaderView* header = screen.outlineView()->header();
  // Without x the click hits the middle of the section; otherwise x counts from its left edge.
  auto clickHeader = [&](int section, int x = -1) {
    const int left = header->sectionViewportPosition(section);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(x < 0 ? left + header->sectionSize(section) / 2 : left + x, header->height() / 2));
  };
  EXPECT_EQ(names(), "b.bin d.bin a.bin c.bin");  // largest first, equal sizes by name
  // The list already starts with the largest first, so the first click on Size reverses it. The
  // two files of 10 bytes stay in name order, a before c, both ways.
  clickHeader(Model::Size);
  EXPECT_EQ(names(), "a.bin c.bin d.bin b.bin");
  clickHeader(Model::Size);
  EXPECT_EQ(names(), "b.bin d.bin a.bin c.bin");
  clickHeader(Model::Name);
  EXPECT_EQ(names(), "a.bin b.bin c.bin d.bin");
  EXPECT_EQ(header->sortIndicatorSection(), Model::Name);
  EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
  clickHeader(Model::Name);
  EXPECT_EQ(names(), "d.bin c.bin b.bin a.bin");
  clickHeader(Model::Date);  // newest first
  EXPECT_EQ(names(), "a.bin c.bin b.bin d.bin");
  clickHeader(Model::Date);
  EXPECT_EQ(names(), "d.bin b.bin c.bin a.bin");
  clickHeader(Model::Path);
  // All files are in one folder, so sorting by path gives the order of the names.
  EXPECT_EQ(names(), "a.bin b.bin c.bin d.bin");
  clickHeader(Model::Path);
  EXPECT_EQ(names(), "d.bin c.bin b.bin a.bin");
  // The columns of boxes and buttons have nothing to sort by.
  clickHeader(Model::CheckBox, 3);
  clickHeader(Model::OpenFinder);
  EXPECT_EQ(names(), "d.bin c.bin b.bin a.bin");
  // Clicks on those two columns change neither the order nor the indicator, which stays on Path,
  // descending.
  EXPECT_EQ(header->sortIndicatorSection(), Model::Path);
  EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
}

TEST_F(ListFileView, EqualSizesComeInTheSameOrderOnEveryRun) {
  // Many files of one size, in the chosen folder and in folders of equal
  // sizes, walked by many threads: they finish in any order, and show by name.
  for (int f = 0; f < 8; ++f)
    for (int i = 0; i < 40; ++i)
      dir.write("folder" + std::to_string(f) + "/file" + std::to_string((i * 7) % 40) + ".bin", std::string(3, 'e'));
  // Since 11 and 40 share no factor, i * 11 % 40 gives each number from 0 to 39 once, out of
  // order. The 7 above works the same way. Each file has 120 bytes, as much as a folder of 40
  // files of 3 bytes.
  for (int i = 0; i < 40; ++i) dir.write("top" + std::to_string((i * 11) % 40), std::string(120, 't'));
  // Many threads make the order of completion vary, which must not show in the list.
  Controller::getController().setScanThreads(16);
  std::vector<std::vector<std::string>> runs;
  for (int run = 0; run < 2; ++run) {
    scan(dir.path());
    std::vector<std::string> shown = shownNames();
    const QModelIndex folder = find("folder5");
    // Expanding loads the folder's children, which shownNames then reads.
    screen.outlineView()->expand(folder);
    for (const std::string& name : shownNames(folder)) shown.push_back("folder5/" + name);
    runs.push_back(shown);
  }
  EXPECT_EQ(runs[0], runs[1]);
  std::vector<std::string> names;
  // Cuts the size text off at the first space; the names here contain none.
  for (const std::string& row : runs[0]) names.push_back(row.substr(0, row.find(' ')));
  // The first 48 rows are the 40 files and 8 folders of the top level, all of 120 bytes. The
  // remaining 40 are the files of folder5.
  std::vector<std::string> tops(names.begin(), names.begin() + 48);
  EXPECT_TRUE(std::is_sorted(tops.begin(), tops.begin() + 40)) << "the 120-byte files by name";
  EXPECT_TRUE(std::is_sorted(tops.begin() + 40, tops.end())) << "the folders of 120 bytes by name";
  EXPECT_TRUE(std::is_sorted(names.begin() + 48, names.end()));
}

TEST_F(ListFileView, AFailedRemovalListsWhatStayedAndWhy) {
  const std::string changed = dir.write("changed.bin", std::string(50, 'c'));
  dir.write("goes.bin", std::string(20, 'g'));
  scan(dir.path());
  EXPECT_EQ(screen.titleLabel()->text().toStdString(), dir.path() + " — 70 byte in 2 files");
  click(find("changed.bin"));
  click(find("goes.bin"));
  // Changed since the scan: the removal leaves it alone.
  dir.write("changed.bin", std::string(60, 'c'));
  removeTicked();
  ASSERT_TRUE(QTest::qWaitFor([&] { return screen.stayedSheet() && screen.stayedSheet()->isVisible(); }, 3000));
  const QString text = screen.stayedText();
  EXPECT_TRUE(text.startsWith(QString::fromStdString(changed + ": left alone: "))) << text.toStdString();
  // One line break means one entry: goes.bin, which was removed, is not listed.
  EXPECT_EQ(text.count(QLatin1Char('\n')), 1);
  EXPECT_FALSE(twinsift::test::exists(dir / "goes.bin"));
  // The title's total lost what went.
  EXPECT_EQ(screen.titleLabel()->text().toStdString(), dir.path() + " — 50 byte in 1 file");
  // Copy puts the list on the clipboard.
  for (QPushButton* b : screen.stayedSheet()->findChildren<QPushButton*>())
    if (b->text() == "Copy") b->click();
  EXPECT_EQ(QApplication::clipboard()->text(), text);
  screen.stayedSheet()->close();
}

// What the progress window shows while each item goes, as the removal
// reaches it.
TEST_F(ListFileView, ProgressWindowReports) {
  struct Case {
    int items;
    int stopAt;  // -1: never
    // Progress values at the moment each item is reached. Four items give 0, 25, 50, 75, the share
    // already done; a single item shows 30 instead of 0.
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
    // Falling sizes, 40, 30, 20, 10 for four items, give the files a definite order in the list.
    for (int i = 0; i < c.items; ++i) folder.write("f" + std::to_string(i), std::string(10 * (c.items - i), 'x'));
    scan(folder.path());
    std::vector<float> seen;
    int removed = 0;
    Controller::getController().setRemover([&](const std::string& path, const removal::ItemIdentity& expected) {
      // The remover is called off the main thread, while widgets may only be used on it. sync
      // waits for the block, so the value is read before this item is removed.
      platform::MainThread::sync([&] {
        seen.push_back(screen.progress()->progressView()->value());
        // removed counts finished items, so + 1 is the current one. With stopAt 2 the stop comes
        // while the second item is due; that one still goes, and 5 - 2 = 3 rows stay.
        if (removed + 1 == c.stopAt) screen.progress()->stopButtonAction();
      });
      ++removed;
      return Controller::removeWithOwnRights(path, expected);
    });
    screen.setAllSelectOrNoSelect();
    removeTicked();
    EXPECT_EQ(seen, c.seen);
    // The bar ends at 100 even after a stop.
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
  // The bar is never narrower than 10 or wider than the view: 1 percent of 727 would be 7.27 and
  // gives 10, and 120 percent of 440 stays 440. At 99.9 it already fills the full width.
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
