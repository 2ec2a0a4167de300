// SPDX-License-Identifier: GPL-3.0-or-later
// The Duplicate File Finder tab: path label, progress rules, scans that are
// stopped while a new one starts, category filing, selection, count line,
// sorting and the Remove button.
#include <gtest/gtest.h>
#include <sys/fsuid.h>
#include <sys/stat.h>

#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <cerrno>
#include <cstring>
#include <condition_variable>
#include <mutex>
#include <set>

#include "DupScreenFixture.h"
#include "dupscreen/DuplicateOutlineModel.h"
#include "dupscreen/DuplicationLeftCell.h"
#include "dupscreen/PathElision.h"
#include "dupscreen/SameFileDeleteViewController.h"
#include "dupscreen/TSPCircularProgressIndicator.h"
#include "dupscreen/WorkspaceIconProvider.h"
#include "platform/NotificationCenter.h"
#include "platform/WorkspaceIcons.h"
#include "support/TestSupport.h"
#include "widgets/DragView.h"
#include "widgets/ElidingLabel.h"
#include "widgets/NewOutlineView.h"
#include "widgets/TCImageButton.h"
#include "widgets/TextImageButton.h"

using namespace twinsift;
using namespace twinsift::test;
using dupscreen::DuplicateOutlineModel;
using dupscreen::SameFileDeleteViewController;

namespace {

// Drives one controller through its public calls and checks the labels, trees, boxes and page
// changes that follow. Results come in two ways: show() files a hand-built tree directly, while
// viewDragAction() runs a real scan of a temporary folder and the test waits until
// bSearchFinished() holds. The spy keeps page changes in the order they were asked for, so
// comparing spy.calls checks the sequence too. gtest builds a new fixture for each test, so ticks
// and sort order do not carry over from one test to the next.
class DupScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vc = std::make_unique<SameFileDeleteViewController>("SameFileDeleteViewController");
    vc->setDelegate(&spy);
  }
  // Shows `root` as the result of a finished scan of `searchPath`.
  void show(const NodePtr& root, const std::string& searchPath = "/data/Photos") {
    vc->resetOulineView();  // as a new scan does
    // Starts with an empty selection, so that a second show() in one test counts nodes of the new
    // tree alone.
    vc->allSelectNumArr().clear();
    vc->setSearchPath(searchPath);
    // The tree has to be in place before constructSubtrees() files its groups by category, and
    // that has to be done before a category row is opened.
    vc->setAllTreeNode(root);
    vc->constructSubtrees();
    vc->selectCategoryRow(0);
    vc->delayBtnChangeStateTime();
  }
  // Clicks OK or Cancel on the open "delete all" sheet.
  void answerAlert(bool ok) {
    // The sheet must already be open. If it is not, the ASSERT leaves this helper but not the
    // calling test, which goes on with its own checks.
    QMessageBox* alert = vc->currentAlert();
    ASSERT_NE(alert, nullptr);
    // Buttons are found by their exact text. If a label changes, nothing is clicked and the wait
    // that follows runs until its timeout.
    for (QAbstractButton* b : alert->buttons())
      if (b->text() == (ok ? "OK" : "Cancel")) b->click();
    ASSERT_TRUE(waitFor([&] { return vc->currentAlert() == nullptr; }));
  }
  // Three images stand for three states: "option_no" when nothing is ticked, "option_a" for a
  // mixed selection and "option_yes" when the groups are ticked in full.
  QString boxImage() const { return vc->headerCheckBox()->image(); }

  // Declared before vc so that it is destroyed after it. Members go in reverse order, and the
  // controller was given the spy's address in SetUp().
  PageSpy spy;
  std::unique_ptr<SameFileDeleteViewController> vc;
};

// A folder with two pairs of identical files.
std::string duplicatesFolder(const TempDir& dir, const std::string& sub) {
  // The contents make the pairs: two texts of 10 bytes and two files of 3000 bytes. A scan
  // therefore gives 2 groups with 4 files, the numbers that the scan tests expect.
  dir.write(sub + "/a.txt", "same words");
  dir.write(sub + "/b.txt", "same words");
  dir.write(sub + "/c.jpg", std::string(3000, 'x'));
  // One copy lies a level deeper, so this pair is found only if the scan walks into subfolders.
  dir.write(sub + "/deeper/d.jpg", std::string(3000, 'x'));
  return dir / sub;
}

// The length of the path decides. With 25 characters it is shown whole; from 26 on, the first 25
// are kept and three dots follow. The path of 26 characters thus takes 28 on screen.
TEST_F(DupScreenTest, PathLabelIsCutAtTwentySixCharacters) {
  struct Row {
    std::string path;
    QString shown;
  } rows[] = {
      {"/home/user/abcdefghijklmn", "/home/user/abcdefghijklmn"},          // 25 characters
      {"/home/user/abcdefghijklmno", "/home/user/abcdefghijklmn..."},      // 26
      {"/home/user/abcdefghijklmnopqrs", "/home/user/abcdefghijklmn..."},  // 30
  };
  for (const auto& r : rows) {
    vc->updatePathString(r.path);
    EXPECT_EQ(vc->titleLabel()->text(), r.shown) << r.path;
    // The second and third path give the same cut text, so the tool tip and the stored path have
    // to keep the full length to tell them apart.
    EXPECT_EQ(vc->titleLabel()->toolTip(), QString::fromStdString(r.path));
    EXPECT_EQ(vc->searchPath(), r.path);
  }
}

// Each reading is judged against the highest one before it, so the order of the steps matters. 5
// is too small to show and leaves 0%, 6 is the first to show, 39 and 5 after 40 leave 40%
// standing, and 72.4 shows as 72%.
TEST_F(DupScreenTest, ProgressShowsNothingBelowSixNeverGoesBackAndRestartsAtZero) {
  struct Step {
    double read;
    QString shown;
  } steps[] = {{0, "0%"}, {5, "0%"}, {6, "6%"}, {40, "40%"}, {39, "40%"}, {5, "40%"}, {72.4, "72%"}, {100, "100%"}};
  for (const auto& s : steps) {
    vc->applyPrograss(s.read);
    EXPECT_EQ(vc->progress()->progressText(), s.shown) << s.read;
  }
  EXPECT_EQ(vc->prograssNum(), 100.0f);
  // The ring counts in degrees from a start of 90. 0% reads 90 and 100% reads one full turn more,
  // 450.
  EXPECT_DOUBLE_EQ(vc->progress()->doubleValue(), 360.0 + 90.0);

  TempDir dir;
  // Returns while the search is still to finish. The zeros below are read before this test runs
  // the event loop again.
  vc->viewDragAction(duplicatesFolder(dir, "photos"));  // a new scan
  EXPECT_EQ(vc->prograssNum(), 0.0f);
  EXPECT_EQ(vc->progress()->progressText(), "0%");
  EXPECT_DOUBLE_EQ(vc->progress()->doubleValue(), 90.0);
  // 12 lies far below the 100 reached before. That it shows at all proves that the old maximum was
  // forgotten and not just the text reset.
  vc->applyPrograss(12);
  EXPECT_EQ(vc->progress()->progressText(), "12%");
  // dir goes out of scope at the end of the body while vc lives on in the fixture, so the scan
  // gets to finish while its files are still there.
  ASSERT_TRUE(waitFor([&] { return vc->bSearchFinished(); }));
}

TEST_F(DupScreenTest, ScanFlowsToResultsAndAnnouncesTheFirstScanOnce) {
  int announced = 0;
  // Its address alone identifies the observer, for adding as well as removing. The value is not
  // read, so it needs none.
  int key;
  platform::NotificationCenter::defaultCenter().addObserver(&key, "changeViewActionForDuplicate",
                                                            [&](const platform::Notification&) { ++announced; });
  TempDir dir;
  // Both scans run on the same controller, and the counter is not reset between them. A total of 1
  // after the loop means that the second scan announced nothing.
  for (int scan = 0; scan < 2; ++scan) {
    spy.calls.clear();
    vc->viewDragAction(duplicatesFolder(dir, "s" + std::to_string(scan)));
    EXPECT_FALSE(vc->bSearchFinished());
    ASSERT_TRUE(waitFor([&] { return vc->bSearchFinished(); }));
    // "progress" is asked for at the start of the scan and "detail" once the results are in.
    EXPECT_EQ(spy.calls, (std::vector<std::string>{"progress", "detail"}));
    ASSERT_TRUE(vc->allTreeNode());
    // Children of the root are groups, not files: 2 here, while the count line below speaks of 4
    // files.
    EXPECT_EQ(vc->allTreeNode()->numberOfChildren(), 2u);
    EXPECT_TRUE(vc->titleLabel()->text().startsWith("4 files in s" + QString::number(scan) + ", selected 0 file in All."))
        << vc->titleLabel()->text().toStdString();
  }
  EXPECT_EQ(announced, 1);
  // The center is shared by the whole process and the callback refers to the local counter, so the
  // observer has to go before this function returns.
  platform::NotificationCenter::defaultCenter().removeObserver(&key);
}

TEST_F(DupScreenTest, ANewScanOpensOnAll) {
  TempDir dir;
  vc->viewDragAction(duplicatesFolder(dir, "first"));
  ASSERT_TRUE(waitFor([&] { return vc->bSearchFinished(); }));
  vc->selectCategoryRow(5);  // Pictures
  // Makes sure that the view really left All. Without this the checks after the second scan would
  // hold even if nothing had switched back.
  ASSERT_EQ(vc->treeData(), vc->treeForRow(5));
  vc->viewDragAction(duplicatesFolder(dir, "second"));
  ASSERT_TRUE(waitFor([&] { return vc->bSearchFinished(); }));
  EXPECT_EQ(vc->remberWitchSelect(), 0);
  // Row 0 shows the result tree itself and not a copy, so the two pointers are equal.
  EXPECT_EQ(vc->treeData(), vc->allTreeNode());
  EXPECT_EQ(vc->outlineModel()->rowCount(), 2);
  EXPECT_TRUE(vc->allViewArr()[0]->isSelected());
  EXPECT_FALSE(vc->allViewArr()[5]->isSelected());
  EXPECT_TRUE(vc->titleLabel()->text().startsWith("4 files in second,")) << vc->titleLabel()->text().toStdString();
}

// A scan that has nothing to show says why in the outline: a folder that
// cannot be read (mode 000, scanned with the rights of nobody), a folder
// moved away while it is scanned, an empty folder, a folder without copies.
TEST_F(DupScreenTest, ScanThatFindsNothingSaysWhy) {
  TempDir dir;
  ::chmod(dir.path().c_str(), 0755);  // nobody may reach what is inside
  // Filled with copies before its rights are taken away. An empty result is then due to the closed
  // folder and not to a lack of duplicates.
  const std::string closed = duplicatesFolder(dir, "closed");
  ::chmod(closed.c_str(), 0);
  // Also holds two pairs, so a scan that kept what it found before the move would give itself away
  // by a tree that is not null.
  const std::string moving = duplicatesFolder(dir, "moving");
  const std::string empty = dir.mkdir("empty");
  const std::string unique = dir / "unique";
  dir.write("unique/a.txt", "one");
  dir.write("unique/b.txt", "two");
  struct Row {
    std::string folder;
    QString text, detail;
  } rows[] = {
      {closed, "The folder cannot be read: " + QString::fromLocal8Bit(std::strerror(EACCES)),
       QString::fromStdString(closed)},
      {moving, "The folder no longer exists", QString::fromStdString(moving)},
      {empty, "There are no files to compare in this folder.", "Empty files and hidden files are not compared."},
      {unique, "No duplicate files were found.", ""},
  };
  // The worker reads files with the rights of nobody (as root a folder of
  // mode 000 is still readable); the walk's threads inherit them.
  vc->setSearchWorkerHook([&](const std::string& path) {
    // On Linux this changes the file rights of the calling thread alone, so the test's own thread
    // can still create and remove files. Without root the call changes nothing, but then mode 000
    // already keeps an ordinary user out.
    if (path == closed) ::setfsuid(65534);
  });
  vc->setSearchWalkedHook([&](const std::string& path) {
    // Renaming from inside the hook lets the folder exist when the scan starts and be gone before
    // the scan ends. The lambda returns void, as ASSERT_EQ requires, and a failure leaves just the
    // lambda.
    if (path == moving) ASSERT_EQ(::rename(moving.c_str(), (dir / "moved").c_str()), 0);
  });
  for (const auto& r : rows) {
    spy.calls.clear();
    vc->viewDragAction(r.folder);
    ASSERT_TRUE(waitFor([&] { return vc->bSearchFinished(); })) << r.folder;
    // A scan without results still opens the detail page, since that is where the outline shows
    // its message.
    EXPECT_EQ(spy.calls, (std::vector<std::string>{"progress", "detail"})) << r.folder;
    // The rows share one controller, so the text of the folder before must have been replaced. The
    // last row also expects an empty detail right after a row that had one.
    EXPECT_EQ(vc->outline()->emptyText(), r.text) << r.folder;
    EXPECT_EQ(vc->outline()->emptyDetail(), r.detail) << r.folder;
    EXPECT_FALSE(vc->allTreeNode()) << r.folder;  // nothing found in a folder that moved away is kept
    EXPECT_EQ(vc->outlineModel()->rowCount(), 0);
    EXPECT_TRUE(vc->stopScanBtn()->isHidden());  // the scan has ended
  }
  ::chmod(closed.c_str(), 0755);
}

// Holds the first search back until released; later searches run freely.
class WorkerGate {
 public:
  // Runs on the search's thread. The first path to arrive claims the gate; a later call with a
  // different path passes straight through, while one with the same path would wait as well.
  void operator()(const std::string& path) {
    std::unique_lock lock(m);
    if (held.empty()) held = path;
    // Waiting gives the mutex back, so other searches can enter meanwhile. The predicate guards
    // against wakeups without cause and lets a search pass at once if release() came first.
    if (path == held) cv.wait(lock, [&] { return open; });
  }
  // The flag is set under the mutex. Otherwise a worker that had just read it as false could miss
  // the notification and sleep on.
  void release() {
    std::lock_guard lock(m);
    open = true;
    cv.notify_all();
  }
  std::mutex m;
  std::condition_variable cv;
  // Empty until the first call, then fixed for the life of the gate.
  std::string held;
  bool open = false;
};

TEST_F(DupScreenTest, StopBringsTheStartPageBackAndAnOldWorkerLeavesTheNewScanAlone) {
  // Shared with the hook, which captures the pointer by value. The gate therefore lives as long as
  // the hook, even if the test body has ended. A lambda is needed around it because a mutex cannot
  // be copied into a std::function.
  auto gate = std::make_shared<WorkerGate>();
  vc->setSearchWorkerHook([gate](const std::string& p) { (*gate)(p); });
  TempDir dir;
  const std::string first = duplicatesFolder(dir, "first");
  const std::string second = duplicatesFolder(dir, "second");
  // Gives the second folder a third pair. 3 groups then mark the new scan's result, where the old
  // one would have brought 2.
  dir.write("second/e.bin", std::string(500, 'e'));
  dir.write("second/f.bin", std::string(500, 'e'));

  vc->viewDragAction(first);
  vc->stopScanBtnClicked();
  // The stop is noted at once, although the worker is held and cannot have reacted yet.
  EXPECT_TRUE(vc->isStopScan());
  ASSERT_TRUE(waitFor([&] { return spy.calls.size() == 2; }));  // 1.5 s later, while the worker is still held
  EXPECT_EQ(spy.calls, (std::vector<std::string>{"progress", "back"}));

  vc->viewDragAction(second);  // a new scan while the old worker still runs
  ASSERT_TRUE(waitFor([&] { return vc->bSearchFinished(); }));
  EXPECT_EQ(spy.calls, (std::vector<std::string>{"progress", "back", "progress", "detail"}));
  // Holding the pointer keeps this tree alive. The comparison at the end can then not be fooled by
  // another tree built at the same address.
  const NodePtr results = vc->allTreeNode();
  ASSERT_TRUE(results);
  EXPECT_EQ(results->numberOfChildren(), 3u);
  const QString countLine = vc->titleLabel()->text();

  gate->release();  // the old search ends now
  // The new scan had finished before the gate opened. It is the retired count falling to zero that
  // ties the checks below to the end of the old worker.
  ASSERT_TRUE(waitFor([&] { return !vc->isSearchRunning() && vc->retiredSearchCount() == 0; }));
  // Runs the event loop a little longer, so that a late message from the old search would arrive
  // before the state is found unchanged.
  QTest::qWait(50);
  EXPECT_EQ(vc->allTreeNode(), results);
  EXPECT_EQ(vc->titleLabel()->text(), countLine);
  EXPECT_TRUE(vc->bSearchFinished());
  EXPECT_EQ(spy.calls.size(), 4u);
}

TEST_F(DupScreenTest, StoppedScanFetchesItsResultsButStaysOnTheStartPage) {
  auto gate = std::make_shared<WorkerGate>();
  vc->setSearchWorkerHook([gate](const std::string& p) { (*gate)(p); });
  TempDir dir;
  vc->viewDragAction(duplicatesFolder(dir, "one"));
  vc->stopScanBtnClicked();
  ASSERT_TRUE(waitFor([&] { return spy.calls.size() == 2; }));
  gate->release();  // the search ends after the start page came back
  // Stopping does not throw the results away: the finished flag still turns true. What stays out
  // is the change of page, so no "detail" joins the two calls.
  ASSERT_TRUE(waitFor([&] { return vc->bSearchFinished(); }));
  EXPECT_EQ(spy.calls, (std::vector<std::string>{"progress", "back"}));
}

TEST_F(DupScreenTest, ScreenMayGoRightAfterAScanEnded) {
  TempDir dir;
  vc->viewDragAction(duplicatesFolder(dir, "short"));
  ASSERT_TRUE(waitFor([&] { return !vc->isSearchRunning(); }));  // the completion has run
  vc.reset();  // before the finished worker is put away: it is joined here, not leaked
}

TEST_F(DupScreenTest, DropsOfFoldersStartScansOthersNot) {
  TempDir dir;
  const std::string folder = duplicatesFolder(dir, "drop");
  const std::string file = dir.write("plain.txt", "x");
  struct Row {
    const char* format;
    QByteArray data;
    // Two separate answers, because a drop can be accepted without starting a scan: the image data
    // in the first row is.
    bool accepted, scans;
  } rows[] = {
      {"image/tiff", QByteArray("II*\0", 4), true, false},
      {"image/tiff", QByteArray(), false, false},
      {"text/uri-list", QByteArray("file://") + QByteArray::fromStdString(file) + "\r\n", false, false},
      {"text/plain", QByteArray("hello"), false, false},
      {"text/uri-list", QByteArray("file://") + QByteArray::fromStdString(folder).toPercentEncoding("/") + "\r\n", true, true},
  };
  // The folder comes last because its scan is still running when the loop ends. Placed earlier, it
  // would make isSearchRunning() true for the rows that expect false.
  for (const auto& r : rows) {
    spy.calls.clear();
    QMimeData data;
    data.setData(r.format, r.data);
    EXPECT_EQ(vc->dragView()->performDragOperation(&data), r.accepted) << r.format;
    EXPECT_EQ(vc->isSearchRunning(), r.scans) << r.format;
    // The scan has asked for "progress" so far; "detail" follows in the wait after the loop.
    EXPECT_EQ(spy.calls.size(), r.scans ? 1u : 0u);
  }
  ASSERT_TRUE(waitFor([&] { return vc->bSearchFinished(); }));
}

TEST_F(DupScreenTest, GroupsAreFiledIntoTheFirstMatchingCategory) {
  // Extensions in capitals match too, as PDF and TIFF show. ogg goes with mkv into row 2 and not
  // with mp3 into row 3, while gz, an empty extension and the unknown xyz end up in row 6.
  struct Row {
    std::string ext;
    int row;  // category row
  } rows[] = {{"PDF", 1}, {"docx", 1}, {"ogg", 2}, {"mkv", 2}, {"mp3", 3}, {"zip", 4}, {"gz", 6},
              {"APP", 6}, {"jpg", 5}, {"TIFF", 5}, {"", 6}, {"xyz", 6}};
  std::vector<NodePtr> groups;
  // Two leaves of 10 bytes give each group 20 bytes, so the size of a category is 20 times its
  // number of groups.
  for (size_t i = 0; i < std::size(rows); ++i) groups.push_back(makeGroup("g" + std::to_string(i), rows[i].ext, {10, 10}));
  for (const auto& cell : vc->allViewArr()) EXPECT_EQ(cell->sizeText(), "0.00K");  // before any scan
  show(makeRoot(groups));
  uint64_t perRow[7] = {};
  for (size_t i = 0; i < std::size(rows); ++i) {
    const NodePtr& tree = vc->treeForRow(rows[i].row);
    ASSERT_TRUE(tree);
    // The lookup goes by address: the category tree holds the very node that the test built. A
    // tick on it is therefore seen from All and from the category alike.
    EXPECT_NE(tree->indexOfChild(groups[i].get()), dup::TreeNode::npos) << rows[i].ext;
    // Starts at 1 because row 0 is All, which holds every group besides its category.
    for (int other = 1; other < 7; ++other) {
      if (other != rows[i].row) {
        EXPECT_EQ(vc->treeForRow(other)->indexOfChild(groups[i].get()), dup::TreeNode::npos);
      }
    }
    perRow[rows[i].row] += 20;
    EXPECT_TRUE(dataOf(groups[i])->Mark);
  }
  for (int r = 1; r < 7; ++r) EXPECT_EQ(vc->sizeForRow(r), perRow[r]) << r;
  EXPECT_EQ(vc->sizeForRow(0), 20u * std::size(rows));
  // A KB is 1000 bytes here: 12 groups of 20 bytes are 240 bytes, shown as 0.24 KB. Documents has
  // two groups, 40 bytes, shown as 0.04 KB.
  EXPECT_EQ(vc->allViewArr()[0]->sizeText(), "0.24 KB");
  EXPECT_EQ(vc->allViewArr()[1]->sizeText(), "0.04 KB");

  show(makeRoot({makeGroup("only", "jpg", {1000, 1000})}));
  // Zero after a scan is written differently from the "0.00K" that stands there before one.
  EXPECT_EQ(vc->allViewArr()[1]->sizeText(), "0.0KB");  // an empty category
  EXPECT_EQ(vc->allViewArr()[5]->sizeText(), "2.00 KB");
}

TEST_F(DupScreenTest, CategoryRowShowsItsTreeAndCount) {
  show(makeRoot({makeGroup("a", "pdf", {1, 1, 1}), makeGroup("b", "jpg", {1, 1})}));
  EXPECT_EQ(vc->titleLabel()->text(), "5 files in Photos, selected 0 file in All.");
  // Chooses the row through the notification instead of calling selectCategoryRow(), so this also
  // covers the observer in the controller.
  platform::NotificationCenter::defaultCenter().post("refViewBgColor", platform::UserInfo{{"rowNum", 1}});
  EXPECT_EQ(vc->remberWitchSelect(), 1);
  EXPECT_EQ(vc->treeData(), vc->treeForRow(1));
  EXPECT_EQ(vc->outlineModel()->rowCount(), 1);
  // The first name changes from the folder to the category. The end of the line still says All.
  EXPECT_EQ(vc->titleLabel()->text(), "3 files in Documents, selected 0 file in All.");
  EXPECT_TRUE(vc->allViewArr()[1]->isSelected());
  EXPECT_FALSE(vc->allViewArr()[0]->isSelected());
}

TEST_F(DupScreenTest, GroupBoxSelectsAllButTheLastCopy) {
  const NodePtr g = makeGroup("three", "txt", {5, 5, 5});
  show(makeRoot({g}));
  // Passing a group acts as a click on the group's own box; passing a leaf ticks that one file.
  vc->outlineViewSetObjectValue(g);
  EXPECT_EQ(dataOf(child(g, 0))->selectNum, 1);
  EXPECT_EQ(dataOf(child(g, 1))->selectNum, 1);
  EXPECT_EQ(dataOf(child(g, 2))->selectNum, 0);
  // For a group this is a state and not a count: 0 is none, 1 is all and 2 is some. With all three
  // copies ticked it would read 1; the count itself is in showSelectNumStr.
  EXPECT_EQ(dataOf(g)->selectNum, 2);
  EXPECT_EQ(dataOf(g)->showSelectNumStr, "2/3");
  EXPECT_EQ(vc->outlineModel()->index(0, DuplicateOutlineModel::Checkbox).data(DuplicateOutlineModel::CheckImageRole),
            "option_a");
  // The selection holds leaves. The group is not entered beside its two ticked copies.
  EXPECT_EQ(vc->allSelectNumArr().size(), 2u);
  EXPECT_TRUE(vc->stopBtn()->buttonEnabled());

  // A partly ticked group is cleared by the click, not filled up to 3/3.
  vc->outlineViewSetObjectValue(g);  // again: clears it
  EXPECT_EQ(dataOf(g)->showSelectNumStr, "0/3");
  EXPECT_EQ(dataOf(g)->selectNum, 0);
  EXPECT_TRUE(vc->allSelectNumArr().empty());
  EXPECT_FALSE(vc->stopBtn()->buttonEnabled());
}

TEST_F(DupScreenTest, SelectingTheLastCopyAsksFirst) {
  const NodePtr g = makeGroup("three", "txt", {5, 5, 5});
  show(makeRoot({g}));
  vc->outlineViewSetObjectValue(child(g, 0));
  vc->outlineViewSetObjectValue(child(g, 1));
  EXPECT_EQ(dataOf(g)->showSelectNumStr, "2/3");
  EXPECT_EQ(vc->currentAlert(), nullptr);

  // Cancel goes first: it leaves the group at 2/3, so the second round starts from the same state.
  // After OK there would be no open copy left to ask about.
  for (bool ok : {false, true}) {
    vc->outlineViewSetObjectValue(child(g, 2));
    // The call above has returned with the sheet still open, and the tick waits for the answer.
    // That is why the alert can be read here.
    QMessageBox* alert = vc->currentAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), "Are you sure you want to delete all the duplicate files?");
    EXPECT_EQ(alert->windowModality(), Qt::WindowModal);
    answerAlert(ok);
    EXPECT_EQ(dataOf(child(g, 2))->selectNum, ok ? 1 : 0);
    EXPECT_EQ(dataOf(g)->showSelectNumStr, ok ? "3/3" : "2/3");
    EXPECT_EQ(dataOf(g)->selectNum, ok ? 1 : 2);
    EXPECT_EQ(vc->allSelectNumArr().size(), ok ? 3u : 2u);
  }
}

TEST_F(DupScreenTest, HeaderBoxFollowsTheGroupsAndSelectsEachLeafOnce) {
  const NodePtr a = makeGroup("a", "txt", {5, 5});
  const NodePtr b = makeGroup("b", "txt", {7, 7, 7});
  show(makeRoot({a, b}));
  EXPECT_EQ(boxImage(), "option_no");

  // a fully selected through the sheet, b untouched.
  vc->outlineViewSetObjectValue(child(a, 0));
  // Ends the flight of the icon at once, so that the next tick starts with no animation under way.
  vc->pathAnimation()->finish();
  vc->outlineViewSetObjectValue(child(a, 1));
  answerAlert(true);
  // Neither group is partly ticked, with a at 2/2 and b at 0/3, but together they are mixed. The
  // mixed image counts as checked, too.
  EXPECT_EQ(boxImage(), "option_a");
  EXPECT_TRUE(vc->headerCheckBox()->isChecked());

  vc->setAllSelectOrNoSelect(true);  // box on
  EXPECT_EQ(boxImage(), "option_a");
  // Selecting all can also take a tick away: a stood at 2/2, and its last copy is released so that
  // one file of the group stays.
  EXPECT_EQ(dataOf(a)->showSelectNumStr, "1/2");
  EXPECT_EQ(dataOf(b)->showSelectNumStr, "2/3");
  EXPECT_EQ(dataOf(child(a, 1))->selectNum, 0);
  EXPECT_EQ(dataOf(child(b, 2))->selectNum, 0);
  const auto& items = vc->allSelectNumArr().items();
  std::vector<const dup::TreeNode*> expected = {child(a, 0).get(), child(b, 0).get(), child(b, 1).get()};
  std::vector<const dup::TreeNode*> got;
  for (const auto& n : items) got.push_back(n.get());
  // Sorting both lists by address ignores the order of collection but still shows a leaf entered
  // twice. child(a, 0) was ticked before and is the one at risk.
  std::sort(expected.begin(), expected.end());
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, expected);

  // Working the box out again from the groups must agree with the state that selecting all has
  // just set.
  vc->changeAllSelectCheckBoxState();
  EXPECT_EQ(boxImage(), "option_a");
  for (const NodePtr& g : {a, b})
    for (size_t i = 0; i + 1 < g->numberOfChildren(); ++i) vc->outlineViewSetObjectValue(child(g, i));
  EXPECT_EQ(boxImage(), "option_no");  // every group back to none

  vc->setAllSelectOrNoSelect(true);
  vc->setAllSelectOrNoSelect(false);  // box off
  EXPECT_EQ(boxImage(), "option_no");
  EXPECT_TRUE(vc->allSelectNumArr().empty());
  EXPECT_EQ(dataOf(b)->showSelectNumStr, "0/3");
}

TEST_F(DupScreenTest, HeaderBoxShowsAllWhenEveryGroupIsFullySelected) {
  const NodePtr a = makeGroup("a", "txt", {5, 5});
  show(makeRoot({a}));
  vc->outlineViewSetObjectValue(child(a, 0));
  // This is the last copy left in the group, so the tick comes into effect once the sheet is
  // answered.
  vc->outlineViewSetObjectValue(child(a, 1));
  answerAlert(true);
  EXPECT_EQ(boxImage(), "option_yes");
  show(makeRoot({}));
  vc->setAllSelectOrNoSelect(true);  // nothing to select: stays off
  EXPECT_FALSE(vc->headerCheckBox()->isChecked());
  EXPECT_EQ(vc->titleLabel()->text(), "0 files in Photos, selected 0 file in All.");
}

TEST_F(DupScreenTest, CountLineSaysFileForNoneAndFilesOtherwise) {
  const NodePtr g = makeGroup("twelve", "txt", std::vector<uint64_t>(12, 1500));
  show(makeRoot({g}), "/data/Holiday, 2024");
  EXPECT_EQ(vc->titleLabel()->text(), "12 files in Holiday, 2024, selected 0 file in All.");
  // The tool tip leaves the selection out and keeps the folder's name whole, comma included.
  EXPECT_EQ(vc->titleLabel()->toolTip(), "12 files in Holiday, 2024");
  vc->outlineViewSetObjectValue(child(g, 0));
  vc->pathAnimation()->finish();
  // The text after the first comma is replaced, so a comma in the name cuts
  // it. Beside the count, the space the ticked copies take.
  EXPECT_EQ(vc->titleLabel()->text(), "12 files in Holiday, selected 1 files (1.50 KB) in All.");
  // The group's box writes the line anew, so the full folder name is back after the single tick
  // had cut it at the comma.
  vc->outlineViewSetObjectValue(g);  // the group's box: it was partly ticked, now none
  EXPECT_EQ(vc->titleLabel()->text(), "12 files in Holiday, 2024, selected 0 file in All.");
  vc->outlineViewSetObjectValue(g);  // every copy but the last
  EXPECT_EQ(vc->allSelectNumArr().bytes(), 11u * 1500);
  EXPECT_EQ(vc->titleLabel()->text(), "12 files in Holiday, 2024, selected 11 files (16.50 KB) in All.");
}

// At the default width a long count line is cut at its end, where it meets
// the buttons beside it; the label keeps the whole line.
TEST_F(DupScreenTest, ALongCountLineGivesWayToTheButtons) {
  const NodePtr g = makeGroup("g", "txt", {1500, 1500, 1500});
  show(makeRoot({g}), "/data/Holiday photos and scanned papers of the family");
  vc->setAllSelectOrNoSelect(true);
  QWidget* page = vc->detailView();
  // The size is set before the page is shown, so the layout works with the default width when the
  // geometry is read below.
  page->resize(800, 444);
  page->show();
  auto* label = qobject_cast<widgets::ElidingLabel*>(vc->titleLabel());
  ASSERT_NE(label, nullptr);
  const QString whole = "3 files in Holiday photos and scanned papers of the family, selected 2 files (3.00 KB) in All.";
  EXPECT_EQ(label->text(), whole);
  EXPECT_TRUE(label->shownText().endsWith(QChar(0x2026))) << label->shownText().toStdString();
  // Without the ellipsis the rest must be a prefix of the whole line, which rules out a cut at the
  // start or in the middle.
  EXPECT_TRUE(whole.startsWith(label->shownText().chopped(1)));
  EXPECT_LE(label->geometry().right(), vc->openBtn()->geometry().left());
}

TEST_F(DupScreenTest, RemoveButtonFollowsTheSelection) {
  const NodePtr g = makeGroup("g", "txt", {1, 1, 1});
  show(makeRoot({g}));
  EXPECT_FALSE(vc->stopBtn()->buttonEnabled());
  vc->outlineViewSetObjectValue(child(g, 0));
  vc->pathAnimation()->finish();  // enabled when the icon has flown to the bin
  EXPECT_TRUE(vc->stopBtn()->buttonEnabled());
  // Taking a tick away disables the button at once. The header's box below needs no finished
  // animation either; a single tick does.
  vc->outlineViewSetObjectValue(child(g, 0));
  EXPECT_FALSE(vc->stopBtn()->buttonEnabled());
  vc->setAllSelectOrNoSelect(true);
  EXPECT_TRUE(vc->stopBtn()->buttonEnabled());
  vc->setAllSelectOrNoSelect(false);
  EXPECT_FALSE(vc->stopBtn()->buttonEnabled());
}

// Clicks on the header itself, as a user does: each key column sorts
// ascending, then descending; the indicator stands on that column only.
TEST_F(DupScreenTest, HeaderClicksSortEachColumnBothWays) {
  // A group's size is the sum of its copies: b-small 3 bytes, a-big 110, c-mid and a-mid 20 each.
  // The tie is there to show that equal sizes go by name.
  const NodePtr small = makeGroup("b-small", "txt", {2, 1});
  const NodePtr big = makeGroup("a-big", "txt", {50, 60});
  const NodePtr mid = makeGroup("c-mid", "txt", {10, 10});
  const NodePtr twin = makeGroup("a-mid", "txt", {10, 10});  // the same size as c-mid
  // Size and date disagree on purpose: copy 0 has 50 bytes and the later date, copy 1 has 60 and
  // the earlier one. The order of the copies then tells which key was used.
  dataOf(child(big, 0))->ModificationDate = std::chrono::system_clock::from_time_t(1700000300);
  dataOf(child(big, 1))->ModificationDate = std::chrono::system_clock::from_time_t(1700000100);
  show(makeRoot({small, big, mid, twin}));
  QWidget* page = vc->detailView();
  page->resize(800, 444);
  page->show();
  auto* header = vc->outline()->header();
  auto order = [&] {
    std::vector<std::string> names;
    for (size_t i = 0; i < vc->treeData()->numberOfChildren(); ++i) names.push_back(dataOf(child(vc->treeData(), i))->name);
    return names;
  };
  auto leaves = [&](const NodePtr& g) {
    std::vector<std::string> names;
    for (size_t i = 0; i < g->numberOfChildren(); ++i) names.push_back(dataOf(child(g, i))->name);
    return names;
  };
  auto click = [&](int column) {
    // Aims at the middle of the section, away from its edges, where a press would start resizing
    // the column. The position is relative to the viewport, which receives the click.
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
  };
  auto indicator = [&](int column, Qt::SortOrder o) {
    EXPECT_TRUE(header->isSortIndicatorShown());
    EXPECT_EQ(header->sortIndicatorSection(), column);
    EXPECT_EQ(header->sortIndicatorOrder(), o);
  };
  ASSERT_TRUE(header->sectionsClickable());

  // A new result: largest first, equal sizes by name; the copies inside a
  // group keep the search's order (the last is the one a group's box keeps).
  EXPECT_EQ(order(), (std::vector<std::string>{"a-big", "a-mid", "c-mid", "b-small"}));
  EXPECT_EQ(leaves(big), (std::vector<std::string>{"/f/a-big.0", "/f/a-big.1"}));  // 50 bytes, then 60
  indicator(DuplicateOutlineModel::FileSize, Qt::DescendingOrder);

  // The steps build on each other. A click on the current column turns the direction round, so the
  // first click on the size, which starts descending, gives ascending; another column starts
  // ascending. Equal sizes stay in name order both ways: a-mid comes before c-mid in the first two
  // steps.
  struct Step {
    int column;
    std::vector<std::string> groups;
    Qt::SortOrder order;
  } steps[] = {
      {DuplicateOutlineModel::FileSize, {"b-small", "a-mid", "c-mid", "a-big"}, Qt::AscendingOrder},
      {DuplicateOutlineModel::FileSize, {"a-big", "a-mid", "c-mid", "b-small"}, Qt::DescendingOrder},
      {DuplicateOutlineModel::NameColumn, {"a-big", "a-mid", "b-small", "c-mid"}, Qt::AscendingOrder},
      {DuplicateOutlineModel::NameColumn, {"c-mid", "b-small", "a-mid", "a-big"}, Qt::DescendingOrder},
      // Groups carry no date: they go by name; the copies by date.
      {DuplicateOutlineModel::ModifyDate, {"a-big", "a-mid", "b-small", "c-mid"}, Qt::AscendingOrder},
      {DuplicateOutlineModel::ModifyDate, {"a-big", "a-mid", "b-small", "c-mid"}, Qt::DescendingOrder},
  };
  for (const auto& step : steps) {
    click(step.column);
    EXPECT_EQ(order(), step.groups) << DuplicateOutlineModel::columnIdentifier(step.column);
    indicator(step.column, step.order);
    // The model answers for the new order.
    EXPECT_EQ(vc->outlineModel()->index(0, DuplicateOutlineModel::NameColumn).data().toString(),
              QString::fromStdString(step.groups.front()));
  }
  EXPECT_EQ(leaves(big), (std::vector<std::string>{"/f/a-big.0", "/f/a-big.1"}));  // the newest first
  click(DuplicateOutlineModel::ModifyDate);
  EXPECT_EQ(leaves(big), (std::vector<std::string>{"/f/a-big.1", "/f/a-big.0"}));
  click(DuplicateOutlineModel::FileSize);  // another column: ascending first
  // Clicking a header sorts the copies too, unlike a new result: copy 1 has 1 byte and now stands
  // before copy 0 with 2.
  EXPECT_EQ(leaves(small), (std::vector<std::string>{"/f/b-small.1", "/f/b-small.0"}));
  indicator(DuplicateOutlineModel::FileSize, Qt::AscendingOrder);

  // The boxes and the counts have no key: the order and its indicator stay.
  const auto before = order();
  click(DuplicateOutlineModel::allSelectNum);
  EXPECT_EQ(order(), before);
  indicator(DuplicateOutlineModel::FileSize, Qt::AscendingOrder);
  EXPECT_EQ(vc->lastColumn(), DuplicateOutlineModel::FileSize);
  EXPECT_FALSE(vc->sortDescending());
}

// A category shows its groups in the order the header names.
TEST_F(DupScreenTest, CategoryFollowsTheHeadersOrder) {
  // By size, b with 10 bytes would lead a with 2. Finding a in front in the category shows that
  // the name order was carried over.
  show(makeRoot({makeGroup("b", "pdf", {5, 5}), makeGroup("a", "pdf", {1, 1}), makeGroup("c", "jpg", {3, 3})}));
  vc->outlineViewDidClickTableColumn(DuplicateOutlineModel::NameColumn);
  vc->selectCategoryRow(1);
  ASSERT_EQ(vc->treeData()->numberOfChildren(), 2u);
  EXPECT_EQ(dataOf(child(vc->treeData(), 0))->name, "a");
  EXPECT_EQ(vc->outline()->header()->sortIndicatorSection(), DuplicateOutlineModel::NameColumn);
}

// Copies of one file that differ deep inside their paths: elided in the
// middle, the whole paths all read the same. Shown relative to the scanned
// folder and cut where the copies agree, they stay apart.
TEST_F(DupScreenTest, CopiesAreShownRelativeToTheFolderAndStayApartWhenCut) {
  const std::vector<std::string> rel = {"Camera/2023/Summer/Portugal/random2.bin",
                                        "Backup/old laptop/Pictures/Camera/2023/Summer/random2.bin",
                                        "Phone/DCIM/random2.bin"};
  // Built by hand because makeGroup() puts its leaves under /f/, and this test needs paths that
  // differ in their folders.
  auto g = SimpleTreeNode::treeNodeWithData(SimpleNodeData::groupDataWithName("random2.bin"));
  for (const auto& r : rel) {
    auto leaf = SimpleTreeNode::treeNodeWithData(SimpleNodeData::leafDataWithName("/home/user/Pictures/" + r));
    dataOf(leaf)->fileSize = 4000;
    dataOf(leaf)->ModificationDate = std::chrono::system_clock::from_time_t(1703800000);
    g->insertChild(leaf, g->numberOfChildren());
  }
  // The search path ends in a slash here, and the relative names must still start with their first
  // folder.
  show(makeRoot({g}), "/home/user/Pictures/");
  QWidget* page = vc->detailView();
  page->resize(800, 444);
  page->show();
  DuplicateOutlineModel* m = vc->outlineModel();
  const QModelIndex group = m->index(0, 0);
  const QFontMetrics fm(vc->outline()->font());
  // Sets drop equal texts, so their sizes tell how many copies can be told apart: 3 with the path
  // elision, 1 with the plain one.
  std::set<QString> cut, plain;
  const int width = 150;
  for (int i = 0; i < 3; ++i) {
    const QModelIndex name = m->index(i, DuplicateOutlineModel::NameColumn, group);
    const QString shown = name.data().toString();
    EXPECT_EQ(shown, QString::fromStdString(rel[i]));
    EXPECT_EQ(name.data(Qt::ToolTipRole).toString(), QString::fromStdString("/home/user/Pictures/" + rel[i]));
    // The part that differs: the folders, not the name they share.
    const QPoint part = name.data(DuplicateOutlineModel::DistinctPartRole).toPoint();
    EXPECT_EQ(part.x(), 0);
    EXPECT_EQ(shown.mid(part.y()), "random2.bin");
    const QString elided = dupscreen::elidePath(shown, {part.x(), part.y()}, fm, width);
    EXPECT_LE(fm.horizontalAdvance(elided), width) << elided.toStdString();
    cut.insert(elided);
    plain.insert(fm.elidedText(name.data(Qt::ToolTipRole).toString(), Qt::ElideMiddle, width));
  }
  EXPECT_EQ(plain.size(), 1u);  // what the middle elision of whole paths showed
  EXPECT_EQ(cut.size(), 3u);
  EXPECT_TRUE(std::any_of(cut.begin(), cut.end(), [](const QString& c) { return c.startsWith("Phone/DCIM/"); }));

  // Copies that share folders at the start too: those go first.
  const QString trip = "Trip/Lisbon/day one/IMG_0001.jpg";
  const dupscreen::SharedComponents shared =
      dupscreen::sharedComponents({trip, "Trip/Lisbon/day two/IMG_0001.jpg"});
  // These count path components, not characters: Trip and Lisbon at the start, the file name at
  // the end.
  EXPECT_EQ(shared.leading, 2);
  EXPECT_EQ(shared.trailing, 1);
  // Turns the counts into character offsets. "Trip/Lisbon/" takes 12 and "day one/" another 8, so
  // the differing part runs from 12 up to 20.
  const dupscreen::PathParts parts = dupscreen::pathParts(trip, shared);
  EXPECT_EQ(trip.mid(parts.distinctStart, parts.distinctEnd - parts.distinctStart), "day one/");
  // The width is measured from the wanted text plus two pixels, so the result does not depend on
  // the font in use.
  const QString fitted = dupscreen::elidePath(trip, parts, fm, fm.horizontalAdvance("\u2026day one/IMG_0001.jpg") + 2);
  EXPECT_TRUE(fitted.startsWith("\u2026")) << fitted.toStdString();
  EXPECT_TRUE(fitted.endsWith("day one/IMG_0001.jpg")) << fitted.toStdString();
  // With less room still, the shared file name gives way as well and the folder that differs is
  // kept.
  const QString narrow = dupscreen::elidePath(trip, parts, fm, fm.horizontalAdvance("\u2026day one/\u2026") + 2);
  EXPECT_EQ(narrow, "\u2026day one/\u2026");

  // At the default width the date column holds a whole date.
  const QString date = m->index(0, DuplicateOutlineModel::ModifyDate, group).data().toString();
  ASSERT_FALSE(date.isEmpty());
  EXPECT_GE(vc->outline()->header()->sectionSize(DuplicateOutlineModel::ModifyDate), fm.horizontalAdvance(date) + 12);
  EXPECT_GE(vc->outline()->header()->sectionSize(DuplicateOutlineModel::NameColumn), 150);
}

TEST_F(DupScreenTest, SpaceTicksTheCurrentRow) {
  const NodePtr g = makeGroup("g", "txt", {1, 1});
  show(makeRoot({g}));
  // The current cell is in the name column, not on the box: the key works for the row as a whole.
  vc->outline()->setCurrentIndex(vc->outlineModel()->index(0, DuplicateOutlineModel::NameColumn));
  // The key does what a click on the group's box does: the first press ticks all but the last
  // copy, the second clears.
  QTest::keyClick(vc->outline(), Qt::Key_Space);
  EXPECT_EQ(dataOf(g)->showSelectNumStr, "1/2");
  QTest::keyClick(vc->outline(), Qt::Key_Space);
  EXPECT_EQ(dataOf(g)->showSelectNumStr, "0/2");
}

TEST_F(DupScreenTest, ClickedRowNamesItsFileOrGroup) {
  const NodePtr g = makeGroup("report.pdf", "pdf", {3, 3});
  show(makeRoot({g}));
  // A group has no path of its own and gives its name. A leaf gives its full path.
  vc->outlineViewShouldSelectItem(g);
  EXPECT_EQ(vc->openItemPath(), "report.pdf");
  vc->outlineViewShouldSelectItem(child(g, 1));
  EXPECT_EQ(vc->openItemPath(), "/f/report.pdf.1");
  EXPECT_EQ(QModelIndex(vc->outline()->rowNum()), vc->outlineModel()->indexForNode(child(g, 1).get()));
}

TEST_F(DupScreenTest, ModelReadsTheTreeInPlace) {
  const NodePtr g = makeGroup("pair", "txt", {1500, 1500});
  dataOf(child(g, 0))->ModificationDate = std::chrono::system_clock::from_time_t(1700000000);
  show(makeRoot({g}));
  DuplicateOutlineModel* m = vc->outlineModel();
  const QModelIndex group = m->index(0, 0);
  // A leaf is reached through the index of its group; without that parent, row 0 would be the
  // group itself.
  const QModelIndex leaf = m->index(0, 0, group);
  EXPECT_EQ(m->rowCount(), 1);
  EXPECT_EQ(m->rowCount(group), 2);
  EXPECT_EQ(m->parent(leaf), group);
  EXPECT_EQ(m->nodeForIndex(leaf), child(g, 0).get());
  EXPECT_EQ(m->index(0, DuplicateOutlineModel::FileSize).data().toString(), "3.00 KB");
  // Drawing a group's box brings its count text up to date.
  EXPECT_EQ(m->index(0, DuplicateOutlineModel::Checkbox).data(DuplicateOutlineModel::CheckImageRole), "option_no");
  EXPECT_EQ(m->index(0, DuplicateOutlineModel::allSelectNum).data().toString(), "0/2");
  EXPECT_FALSE(m->index(0, DuplicateOutlineModel::ModifyDate).data().isValid());  // groups carry no date
  EXPECT_EQ(m->index(0, DuplicateOutlineModel::ModifyDate, group).data().toString(),
            QLocale().toString(QDateTime::fromSecsSinceEpoch(1700000000), QLocale::ShortFormat));
  EXPECT_EQ(m->index(0, DuplicateOutlineModel::NameColumn, group).data(Qt::ToolTipRole).toString(), "/f/pair.0");

  m->removeChildNode(g, child(g, 0).get());  // the pruning path
  // Removing a copy leaves its group in place, even with a single copy left. The group goes by a
  // call of its own.
  EXPECT_EQ(m->rowCount(group), 1);
  m->removeChildNode(vc->treeData(), g.get());
  EXPECT_EQ(m->rowCount(), 0);
}

TEST_F(DupScreenTest, PrunedGroupsKeepTheRowsOfTheOthersRight) {
  std::vector<NodePtr> groups;
  // Equal sizes are ordered by name, so g0 to g5 take rows 0 to 5 at first.
  for (int i = 0; i < 6; ++i) groups.push_back(makeGroup("g" + std::to_string(i), "txt", {1, 1}));
  show(makeRoot(groups));
  DuplicateOutlineModel* m = vc->outlineModel();
  // Takes one from the middle, then the first, then the last. Groups 1, 3 and 4 are left and must
  // move up to rows 0, 1 and 2.
  for (int gone : {2, 0, 5}) m->removeChildNode(vc->treeData(), groups[gone].get());
  ASSERT_EQ(m->rowCount(), 3);
  for (int row = 0; row < 3; ++row) {
    const NodePtr& g = groups[std::vector<int>{1, 3, 4}[row]];
    EXPECT_EQ(m->indexForNode(g.get()).row(), row);
    const QModelIndex leaf = m->index(1, 0, m->index(row, 0));
    // Going up from a leaf has to give the group's present row. A row remembered from before the
    // removals would be wrong, 3 instead of 1 for g3.
    EXPECT_EQ(m->parent(leaf).row(), row);
    EXPECT_EQ(m->nodeForIndex(m->parent(leaf)), g.get());
  }
  // The vector still owns the removed group, so the pointer is valid and the model just fails to
  // find it under this parent.
  m->removeChildNode(vc->treeData(), groups[2].get());  // already gone: nothing
  EXPECT_EQ(m->rowCount(), 3);
}

}  // namespace

namespace {

TEST(WorkspaceIconProviderTest, IconsComeFromTheThemeOncePerType) {
  platform::WorkspaceIcons::install();
  dupscreen::WorkspaceIconProvider icons;
  const dup::IconHandle jpg = icons.iconForFile("/photos/a.jpg");
  EXPECT_EQ(icons.iconForFile("/other/B.JPG"), jpg);  // one icon per type, whatever the case
  EXPECT_EQ(icons.iconForFileType("jpg"), jpg);
  EXPECT_EQ(icons.iconForFile("/x/Bundle.app"), icons.iconForFileType("APP"));
  // The dot belongs to the folder and not to the file name, so Makefile counts as having no
  // extension.
  EXPECT_EQ(icons.iconForFile("/x.d/Makefile"), icons.iconForFileType(""));
  const QIcon picture = dupscreen::WorkspaceIconProvider::icon(jpg);
  ASSERT_FALSE(picture.isNull());
  // Without a desktop the theme still has distinct icons per type (Adwaita).
  EXPECT_NE(picture.name(), dupscreen::WorkspaceIconProvider::icon(icons.iconForFileType("pdf")).name());
  EXPECT_FALSE(picture.name().isEmpty());
  // A null handle gives a null icon, so a caller can test the result with isNull().
  EXPECT_TRUE(dupscreen::WorkspaceIconProvider::icon(nullptr).isNull());
}

}  // namespace
