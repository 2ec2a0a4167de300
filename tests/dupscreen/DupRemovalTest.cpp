// SPDX-License-Identifier: GPL-3.0-or-later
// The results page's removal: how the trees, category sizes and group texts
// are pruned after each removed file, one whole offscreen run on real files
// (confirmation, pause, worker, failure sheet with the blinking padlock), the
// padlock driving the administrator session, and the row actions.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/fsuid.h>
#include <sys/stat.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "DupScreenFixture.h"
#include "dupscreen/Animation.h"
#include "dupscreen/PathAnimation.h"
#include "dupscreen/RemovalConfirmation.h"
#include "dupscreen/SameFileDeleteViewController.h"
#include "platform/UserDefaults.h"
#include "removal/DuplicateRemover.h"
#include "removal/OvAuthorization.h"
#include "removal/TreeRemover.h"
#include "settings/PreferenceViewController.h"
#include "support/TestSupport.h"
#include "util/UtilityObject.h"
#include "widgets/ReportSheet.h"
#include "widgets/TCImageButton.h"
#include "widgets/TextImageButton.h"

using namespace twinsift;
using namespace twinsift::test;
using dupscreen::SameFileDeleteViewController;

namespace {

class DupRemovalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window.resize(900, 600);
    window.show();
    vc = std::make_unique<SameFileDeleteViewController>("SameFileDeleteViewController");
    vc->setDelegate(&spy);
    vc->setMainWindow(&window);
  }
  void show(const NodePtr& root) {
    vc->resetOulineView();
    vc->allSelectNumArr().clear();
    vc->setSearchPath(dir.path());
    vc->setAllTreeNode(root);
    vc->constructSubtrees();
    vc->selectCategoryRow(0);
    vc->delayBtnChangeStateTime();
    spy.calls.clear();
  }
  // A group of `copies` real files with the same contents of `size` bytes.
  NodePtr realGroup(const std::string& name, const std::string& ext, int copies, size_t size) {
    auto group = SimpleTreeNode::treeNodeWithData(SimpleNodeData::groupDataWithName(name + "." + ext));
    dataOf(group)->extendName = ext;
    for (int i = 0; i < copies; ++i) {
      const std::string path = dir.write("c" + std::to_string(i) + "/" + name + "." + ext, std::string(size, 'x'));
      auto leaf = SimpleTreeNode::treeNodeWithData(SimpleNodeData::leafDataWithName(path));
      dataOf(leaf)->fileSize = size;
      dataOf(leaf)->identity = removal::TreeRemover::identityAt(path);  // what the search saw
      dataOf(group)->fileSize += size;
      group->insertChild(leaf, group->numberOfChildren());
    }
    return group;
  }
  void click(QMessageBox* box, const QString& text) {
    ASSERT_NE(box, nullptr);
    for (QAbstractButton* b : box->buttons())
      if (b->text() == text) b->click();
  }
  void selectAll(const NodePtr& group) {  // every copy, through the "delete all" sheet
    vc->outlineViewSetObjectValue(group);
    vc->pathAnimation()->finish();
    vc->outlineViewSetObjectValue(child(group, group->numberOfChildren() - 1));
    click(vc->currentAlert(), "OK");
    ASSERT_TRUE(waitFor([&] { return vc->currentAlert() == nullptr; }));
  }
  bool inTree(const NodePtr& root, const NodePtr& node) const {
    return root && root->indexOfChild(node.get()) != dup::TreeNode::npos;
  }

  TempDir dir;
  QWidget window;
  PageSpy spy;
  std::unique_ptr<SameFileDeleteViewController> vc;
};

TEST_F(DupRemovalTest, PruningAfterEachRemovedFile) {
  // Documents are category 1, row 1; the pictures group is a bystander.
  const NodePtr two = makeGroup("two-of-three", "txt", {10, 10, 10});
  const NodePtr one = makeGroup("one-of-three", "pdf", {100, 100, 100});
  const NodePtr all = makeGroup("all-three", "doc", {1000, 1000, 1000});
  const NodePtr pics = makeGroup("pics", "png", {7, 7});
  show(makeRoot({two, one, all, pics}));
  ASSERT_EQ(vc->sizeForRow(1), 3330u);

  vc->outlineViewSetObjectValue(two);  // the group's box: the first two copies
  vc->outlineViewSetObjectValue(child(one, 0));
  vc->pathAnimation()->finish();
  selectAll(all);

  struct Row {
    NodePtr group;
    size_t removed;  // leaves removed, from the first
    bool gone;
    std::string text;
    uint64_t categoryDrop;
  } rows[] = {
      {two, 2, true, "", 30},    // two removed, the third no longer a duplicate
      {one, 1, false, "0/2", 100},
      {all, 3, true, "", 3000},  // every copy, after the confirmation
  };
  uint64_t size = vc->sizeForRow(1);
  for (const auto& r : rows) {
    for (size_t i = 0; i < r.removed; ++i) vc->refreshOutlineView(child(r.group, 0));
    EXPECT_EQ(size - vc->sizeForRow(1), r.categoryDrop) << dataOf(r.group)->name;
    size = vc->sizeForRow(1);
    EXPECT_EQ(inTree(vc->allTreeNode(), r.group), !r.gone) << dataOf(r.group)->name;
    EXPECT_EQ(inTree(vc->treeForRow(1), r.group), !r.gone) << dataOf(r.group)->name;
    if (!r.gone) {
      EXPECT_EQ(r.group->numberOfChildren(), 3 - r.removed);
      EXPECT_EQ(dataOf(r.group)->showSelectNumStr, r.text);
      EXPECT_EQ(dataOf(r.group)->selectNum, 0);
    }
  }
  EXPECT_EQ(vc->sizeForRow(1), 200u);
  EXPECT_EQ(vc->sizeForRow(5), 14u);
  EXPECT_EQ(vc->sizeForRow(0), 214u);
  EXPECT_TRUE(inTree(vc->treeForRow(5), pics));
  EXPECT_EQ(vc->allTreeNode()->numberOfChildren(), 2u);
}

TEST_F(DupRemovalTest, WholeRemoveFlowOffscreen) {
  const NodePtr a = realGroup("a", "txt", 3, 40);
  const NodePtr b = realGroup("b", "jpg", 2, 50);
  show(makeRoot({a, b}));
  vc->outlineViewSetObjectValue(a);  // a's first two copies
  vc->outlineViewSetObjectValue(b);  // b's first copy, which its user may not remove
  const std::string aKept = dataOf(child(a, 2))->name, bStays = dataOf(child(b, 0))->name;
  std::vector<std::string> aGone = {dataOf(child(a, 0))->name, dataOf(child(a, 1))->name};
  ::chmod(dir.path().c_str(), 0755);  // nobody may reach the copies, not remove them

  // The confirmation names the ticked copies' count and space; Cancel changes nothing.
  vc->removeBtnClicked();
  EXPECT_EQ(vc->currentAlert()->text(),
            "Delete 3 files (" + SameFileDeleteViewController::sizeText(40 + 40 + 50) + ") permanently?");
  EXPECT_EQ(vc->currentAlert()->text(), "Delete 3 files (0.13 KB) permanently?");
  EXPECT_EQ(vc->allSelectNumArr().bytes(), 130u);
  ASSERT_NE(vc->currentAlert()->defaultButton(), nullptr);
  EXPECT_EQ(vc->currentAlert()->defaultButton()->text(), "Delete");
  click(vc->currentAlert(), "Cancel");
  ASSERT_TRUE(waitFor([&] { return vc->currentAlert() == nullptr; }));
  QTest::qWait(700);
  EXPECT_FALSE(vc->isRemoving());
  EXPECT_EQ(vc->allSelectNumArr().size(), 3u);
  for (const auto& p : aGone) EXPECT_TRUE(exists(p));

  // The worker waits at its first file until the test lets it go, and
  // removes b's copy with the rights of nobody (on its own thread only).
  std::mutex gate;
  std::condition_variable opened;
  bool open = false;
  vc->setRemoveWorkerHook([&](const std::string& path) {
    std::unique_lock lock(gate);
    opened.wait(lock, [&] { return open; });
    ::setfsuid(path == bStays ? 65534 : 0);
  });
  vc->removeBtnClicked();
  click(vc->currentAlert(), "Delete");
  ASSERT_TRUE(waitFor([&] { return vc->isRemoving(); }));
  // While it runs the page's buttons wait, and no scan can start.
  EXPECT_FALSE(vc->bSearchFinished());
  EXPECT_FALSE(vc->lockButton()->buttonEnabled());
  EXPECT_FALSE(vc->openBtn()->buttonEnabled());
  const std::string other = dir.mkdir("other");
  vc->viewDragAction(other);
  vc->searchBtnClicked();
  EXPECT_FALSE(vc->isSearchRunning());
  EXPECT_EQ(vc->searchPath(), dir.path());
  EXPECT_TRUE(spy.calls.empty());
  {
    std::lock_guard lock(gate);
    open = true;
  }
  opened.notify_all();

  // b's copy stays for want of rights: the sheet lists it, the padlock blinks.
  ASSERT_TRUE(waitFor([&] { return !vc->isRemoving() && vc->bSearchFinished(); }));
  EXPECT_TRUE(exists(bStays));
  for (const auto& p : aGone) EXPECT_FALSE(exists(p)) << p;
  EXPECT_TRUE(exists(aKept));
  EXPECT_FALSE(inTree(vc->allTreeNode(), a));
  EXPECT_FALSE(inTree(vc->treeForRow(1), a));
  EXPECT_TRUE(inTree(vc->allTreeNode(), b));
  EXPECT_EQ(b->numberOfChildren(), 2u);
  EXPECT_EQ(vc->sizeForRow(1), 0u);
  EXPECT_EQ(vc->sizeForRow(5), 100u);
  EXPECT_EQ(dataOf(child(a, 0))->name, aKept);
  widgets::ReportSheet* report = vc->currentReport();
  ASSERT_NE(report, nullptr);
  EXPECT_EQ(report->text(), "Some files that require admin access can't be removed!");
  EXPECT_EQ(report->informativeText(),
            "Open the padlock to remove them with administrator rights. This file stayed where it was:");
  const QString reason = QString::fromLocal8Bit(std::strerror(EACCES));
  ASSERT_EQ(report->lines().size(), 1);
  EXPECT_TRUE(report->lines()[0].startsWith(QString::fromStdString(bStays) + " \u2014 ")) << report->lines()[0].toStdString();
  EXPECT_TRUE(report->lines()[0].endsWith(reason)) << report->lines()[0].toStdString();
  EXPECT_TRUE(report->list()->isReadOnly());
  EXPECT_EQ(report->list()->toPlainText(), report->lines().join('\n'));
  report->copyButton()->click();  // the sheet stays, the lines are on the clipboard
  EXPECT_EQ(QGuiApplication::clipboard()->text(), report->lines()[0]);
  EXPECT_EQ(vc->currentReport(), report);
  EXPECT_EQ(vc->removalSummary()->text(), "2 files removed, 0.08 KB freed. 1 file stayed.");
  EXPECT_TRUE(vc->animation()->isUnlockAnimating());
  EXPECT_TRUE(waitFor([&] { return vc->lockButton()->currentImageName().startsWith("Lock"); }));
  // The selection is cleared in any case; the page is usable again.
  EXPECT_TRUE(vc->allSelectNumArr().empty());
  EXPECT_EQ(dataOf(b)->showSelectNumStr, "0/2");
  EXPECT_TRUE(vc->lockButton()->buttonEnabled());
  EXPECT_FALSE(vc->stopBtn()->buttonEnabled());
  EXPECT_TRUE(vc->delNodesArr().empty());

  report->okButton()->click();
  ASSERT_TRUE(waitFor([&] { return vc->currentReport() == nullptr; }));
  EXPECT_FALSE(vc->animation()->isUnlockAnimating());
  EXPECT_EQ(vc->lockButton()->currentImageName(), "ic_lock");
}

TEST_F(DupRemovalTest, StoppedRemovalEndsBeforeTheNextFileWithoutAnAlert) {
  const NodePtr a = realGroup("a", "txt", 4, 10);
  show(makeRoot({a}));
  vc->outlineViewSetObjectValue(a);  // three of four
  std::mutex gate;
  std::condition_variable opened;
  bool open = false;
  std::atomic<bool> reached{false};
  vc->setRemoveWorkerHook([&](const std::string&) {
    reached = true;
    std::unique_lock lock(gate);
    opened.wait(lock, [&] { return open; });
  });
  vc->removeBtnClicked();
  click(vc->currentAlert(), "Delete");
  ASSERT_TRUE(waitFor([&] { return reached.load(); }));
  vc->stopRemoveBtnClicked();  // while the worker holds its first file
  {
    std::lock_guard lock(gate);
    open = true;
  }
  opened.notify_all();
  ASSERT_TRUE(waitFor([&] { return !vc->isRemoving() && vc->bSearchFinished(); }));
  EXPECT_EQ(a->numberOfChildren(), 3u);  // the file in hand went, no other
  EXPECT_EQ(vc->currentAlert(), nullptr);
  EXPECT_EQ(vc->currentReport(), nullptr);
  EXPECT_EQ(vc->removalSummary()->text(), "Removal stopped. 1 file removed, 0.01 KB freed.");
  EXPECT_TRUE(vc->allSelectNumArr().empty());
  EXPECT_EQ(dataOf(a)->showSelectNumStr, "0/3");
}

// Between the search and the removal the copy to keep is rewritten (same
// size): the copy is the only one left with the old content, so it stays,
// and the sheet names it with the reason.
TEST_F(DupRemovalTest, ACopyWhoseKeptCopyChangedStaysAndIsNamed) {
  const NodePtr a = realGroup("a", "txt", 2, 10);
  show(makeRoot({a}));
  vc->outlineViewSetObjectValue(a);  // the first copy; the last is kept
  const std::string copy = dataOf(child(a, 0))->name, kept = dataOf(child(a, 1))->name;
  vc->setRemoveWorkerHook([&](const std::string&) {
    FILE* f = std::fopen(kept.c_str(), "r+");
    ASSERT_NE(f, nullptr);
    std::fputs("rewritten!", f);
    std::fclose(f);
    // A later rewrite's time (times tick in jiffies).
    const timespec times[2] = {{0, UTIME_OMIT}, {time(nullptr) + 5, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, kept.c_str(), times, 0), 0);
  });
  vc->removeBtnClicked();
  EXPECT_EQ(vc->currentAlert()->text(), "Delete 1 file (0.01 KB) permanently?");
  click(vc->currentAlert(), "Delete");
  ASSERT_TRUE(waitFor([&] { return !vc->isRemoving() && vc->bSearchFinished() && vc->currentReport(); }));
  EXPECT_TRUE(exists(copy));
  EXPECT_EQ(a->numberOfChildren(), 2u);
  // Not a matter of rights: no word of the padlock, and it does not blink.
  widgets::ReportSheet* report = vc->currentReport();
  EXPECT_EQ(report->text(), "Some files could not be removed.");
  EXPECT_EQ(report->informativeText(), "This file stayed where it was:");
  EXPECT_FALSE(vc->animation()->isUnlockAnimating());
  ASSERT_EQ(report->lines().size(), 1);
  EXPECT_TRUE(report->lines()[0].startsWith(QString::fromStdString(copy))) << report->lines()[0].toStdString();
  EXPECT_TRUE(report->lines()[0].contains("the copy to keep changed since the search")) << report->lines()[0].toStdString();
  EXPECT_EQ(vc->removalSummary()->text(), "No file was removed. 1 file stayed.");
  report->okButton()->click();
}

TEST_F(DupRemovalTest, PadlocksOpenAndCloseTheSessionTogether) {
  auto& defaults = platform::UserDefaults::standardUserDefaults();
  defaults.setString(removal::OvAuthorization::kElevationToolKey,
                     std::string(TWINSIFT_SOURCE_DIR) + "/tests/removal/elevate-shim.sh");
  removal::OvAuthorization::setHelperPathForTesting(std::string(TWINSIFT_BINARY_DIR) + "/twinsift-helper");
  SameFileDeleteViewController second("SameFileDeleteViewController");
  show(makeRoot({}));
  auto& shared = util::UtilityObject::getMyObject();

  ::setenv("TWINSIFT_SHIM_REFUSE", "1", 1);  // the password dialog is dismissed
  vc->lockButton()->click();
  EXPECT_FALSE(shared.isOpenLocked());
  EXPECT_EQ(vc->currentAlert(), nullptr);  // the user knows: nothing to say
  EXPECT_FALSE(vc->lockButton()->isChecked());
  EXPECT_EQ(vc->lockButton()->currentImageName(), "ic_lock");
  ::unsetenv("TWINSIFT_SHIM_REFUSE");

  vc->lockButton()->click();
  EXPECT_TRUE(shared.isOpenLocked());
  EXPECT_TRUE(removal::OvAuthorization::shareOvAuthorization().isValid());
  EXPECT_EQ(vc->lockButton()->currentImageName(), "ic_unlock");
  EXPECT_TRUE(second.lockButton()->isChecked());  // "changeLockState" redrew the other padlock
  EXPECT_EQ(second.lockButton()->currentImageName(), "ic_unlock");

  second.lockButton()->click();
  EXPECT_FALSE(shared.isOpenLocked());
  EXPECT_FALSE(removal::OvAuthorization::shareOvAuthorization().isValid());
  EXPECT_EQ(vc->lockButton()->currentImageName(), "ic_lock");

  defaults.removeObjectForKey(removal::OvAuthorization::kElevationToolKey);
  removal::OvAuthorization::setHelperPathForTesting({});
}

// Where pkexec cannot ask for the password it says why on standard error and
// ends with 127 (here, without a polkit daemon, it says "Error getting
// authority: ..."). The padlock says what stands in the way and stays closed.
TEST_F(DupRemovalTest, PadlockSaysWhyRightsCannotBeAskedFor) {
  auto& defaults = platform::UserDefaults::standardUserDefaults();
  defaults.setString(removal::OvAuthorization::kElevationToolKey,
                     std::string(TWINSIFT_SOURCE_DIR) + "/tests/dupscreen/pkexec-refusing.sh");
  show(makeRoot({}));
  struct Row {
    const char* says;
    const char* text;
  } rows[] = {
      {"Error executing command as another user: No authentication agent found.",
       "No authentication agent is running, so administrator rights cannot be asked for."},
      {"Error getting authority: Error initializing authority: Could not connect: No such file or directory",
       "The system's authorization service (polkit) cannot be reached, so administrator rights cannot be asked for."},
      {"Error executing command as another user: Not authorized", "This account may not obtain administrator rights."},
      {"pkexec: something else", "Administrator rights could not be obtained."},
  };
  for (const auto& r : rows) {
    ::setenv("TWINSIFT_SHIM_SAYS", r.says, 1);
    vc->lockButton()->click();
    EXPECT_FALSE(util::UtilityObject::getMyObject().isOpenLocked());
    EXPECT_EQ(vc->lockButton()->currentImageName(), "ic_lock");
    QMessageBox* alert = vc->currentAlert();
    ASSERT_NE(alert, nullptr) << r.says;
    EXPECT_EQ(alert->text(), r.text);
    EXPECT_EQ(alert->informativeText(), r.says);
    click(alert, "OK");
    ASSERT_TRUE(waitFor([&] { return vc->currentAlert() == nullptr; }));
  }
  ::unsetenv("TWINSIFT_SHIM_SAYS");
  defaults.removeObjectForKey(removal::OvAuthorization::kElevationToolKey);
}

TEST_F(DupRemovalTest, RevealAndPreviewNameTheClickedRow) {
  const NodePtr a = realGroup("a", "txt", 2, 5);
  show(makeRoot({a}));
  vc->openFinderBtnClicked();  // nothing clicked yet
  vc->outlineViewShouldSelectItem(child(a, 1));
  vc->openFinderBtnClicked();
  vc->outlineViewShouldSelectItem(a);
  vc->openFinderBtnClicked();
  vc->RevealInFinderBtnClicked();  // offscreen nothing opens; it must not disturb the page
  EXPECT_EQ(spy.calls, (std::vector<std::string>{"preview " + dataOf(child(a, 1))->name, "preview a.txt"}));
}

// The confirmation offers what becomes of the copies, chosen first as the
// setting says; the page then reports what was done in that mode.
TEST_F(DupRemovalTest, TheConfirmationOffersTheModesAndTheSummarySaysWhatWasDone) {
  using removal::RemovalMode;
  const std::string data = dir.mkdir("data");
  ::setenv("XDG_DATA_HOME", data.c_str(), 1);
  settings::PreferenceViewController::setRemovalMode(RemovalMode::Trash);
  const NodePtr a = realGroup("a", "txt", 3, 40);
  show(makeRoot({a}));
  vc->outlineViewSetObjectValue(a);  // the first two; the last is kept
  const std::vector<std::string> trashed = {dataOf(child(a, 0))->name, dataOf(child(a, 1))->name};
  vc->removeBtnClicked();
  dupscreen::RemovalConfirmation* confirm = vc->currentConfirmation();
  ASSERT_NE(confirm, nullptr);
  EXPECT_EQ(confirm->mode(), RemovalMode::Trash);
  EXPECT_EQ(confirm->text(), "Move 2 files (0.08 KB) to the Trash?");
  EXPECT_EQ(confirm->defaultButton()->text(), "Move to Trash");
  // Clones only where the copies' file system makes them.
  std::vector<removal::DuplicateRemover::Copy> copies;
  for (const auto& p : trashed) copies.push_back({p, "", removal::TreeRemover::identityAt(p), 40, {}});
  EXPECT_EQ(confirm->modeButton(RemovalMode::Clone) != nullptr, removal::DuplicateRemover::clonesSupported(copies));
  confirm->modeButton(RemovalMode::Delete)->click();
  EXPECT_EQ(confirm->text(), "Delete 2 files (0.08 KB) permanently?");
  EXPECT_EQ(confirm->defaultButton()->text(), "Delete");
  confirm->modeButton(RemovalMode::Trash)->click();
  click(confirm, "Move to Trash");
  ASSERT_TRUE(waitFor([&] { return vc->removalSummary()->text() == "2 files moved to the Trash (0.08 KB)."; }));
  for (const auto& p : trashed) EXPECT_FALSE(exists(p)) << p;
  const std::string first = readFile(data + "/Trash/info/a.txt.trashinfo"),
                    second = readFile(data + "/Trash/info/a.txt.2.trashinfo");
  EXPECT_NE(first.find("\nPath=" + trashed[0] + "\n"), std::string::npos) << first;
  EXPECT_NE(second.find("\nPath=" + trashed[1] + "\n"), std::string::npos) << second;
  EXPECT_TRUE(exists(data + "/Trash/files/a.txt"));
  EXPECT_TRUE(exists(data + "/Trash/files/a.txt.2"));
  EXPECT_FALSE(inTree(vc->allTreeNode(), a));
  EXPECT_EQ(vc->currentReport(), nullptr);

  // Hard links chosen in the confirmation, against the setting (which stays).
  settings::PreferenceViewController::setRemovalMode(RemovalMode::Delete);
  const NodePtr b = realGroup("b", "txt", 3, 50);
  show(makeRoot({b}));
  vc->outlineViewSetObjectValue(b);
  std::vector<std::string> paths;
  for (size_t i = 0; i < 3; ++i) paths.push_back(dataOf(child(b, i))->name);
  vc->removeBtnClicked();
  confirm = vc->currentConfirmation();
  ASSERT_NE(confirm, nullptr);
  EXPECT_EQ(confirm->mode(), RemovalMode::Delete);
  confirm->modeButton(RemovalMode::HardLink)->click();
  EXPECT_EQ(confirm->text(), "Replace 2 files (0.10 KB) with hard links?");
  click(confirm, "Replace");
  ASSERT_TRUE(waitFor([&] {
    return vc->removalSummary()->text() == "2 files replaced with hard links, 0.10 KB freed.";
  }));
  for (const auto& p : paths) {
    EXPECT_EQ(readFile(p), std::string(50, 'x')) << p;
    struct stat st;
    ASSERT_EQ(::stat(p.c_str(), &st), 0);
    EXPECT_EQ(st.st_nlink, 3u) << p;
  }
  EXPECT_EQ(settings::PreferenceViewController::getRemovalMode(), RemovalMode::Delete);
  ::unsetenv("XDG_DATA_HOME");
}

}  // namespace
