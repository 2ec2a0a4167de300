// SPDX-License-Identifier: GPL-3.0-or-later
// The Duplicate File Finder with several folders: the start page's list,
// reference copies locked on the results page, the "Select" menu's rules,
// "Export…" (the JSON of twinsift-cli dupes --json), and the exclusions'
// editor and setting.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>
#include <map>
#include <set>

#include "DupScreenFixture.h"
#include "dupengine/ExclusionList.h"
#include "dupscreen/DuplicateOutlineModel.h"
#include "dupscreen/SameFileDeleteViewController.h"
#include "dupscreen/SearchFolderList.h"
#include "platform/UserDefaults.h"
#include "settings/DefaultsKeys.h"
#include "settings/DuplicateExclusions.h"
#include "support/FreshSettings.h"
#include "support/TestSupport.h"
#include "widgets/DragView.h"
#include "widgets/ExclusionListEditor.h"
#include "widgets/NewOutlineView.h"

using namespace twinsift;
using namespace twinsift::test;
using dupscreen::DuplicateOutlineModel;
using dupscreen::SameFileDeleteViewController;

namespace {

// Drives the duplicate finder's page through its controller and widgets, on real files in
// temporary folders, and reads the outcome back from the outline model. Settings live in memory
// and each test gets a new controller whose delegate is a spy. A scan starts from a dropped folder
// or from the folder list, and its rows may be read only after bSearchFinished turns true.
// Preferences such as exclusions or the size limit have to be stored before the scan starts.
class ScopeScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vc = std::make_unique<SameFileDeleteViewController>("SameFileDeleteViewController");
    vc->setDelegate(&spy);
  }
  // Every leaf of the shown tree: path -> (ticked, what its box shows).
  std::map<std::string, std::pair<bool, QString>> leaves() const {
    // Keyed by path, so the result does not depend on the order of groups or rows in the outline.
    std::map<std::string, std::pair<bool, QString>> out;
    auto* model = vc->outlineModel();
    for (int g = 0; g < model->rowCount(); ++g) {
      const QModelIndex group = model->index(g, 0);
      for (int l = 0; l < model->rowCount(group); ++l) {
        const QModelIndex leaf = model->index(l, DuplicateOutlineModel::Checkbox, group);
        auto node = model->sharedNodeForIndex(leaf);
        out[dataOf(node)->name] = {dataOf(node)->selectNum != 0,
                                   leaf.data(DuplicateOutlineModel::CheckImageRole).toString()};
      }
    }
    return out;
  }
  // Hands the matching node to the controller's own handler for a changed box, so locks and
  // questions apply as for a real click. A path that is not in the tree does nothing.
  void clickBox(const std::string& path) {
    auto* model = vc->outlineModel();
    for (int g = 0; g < model->rowCount(); ++g)
      for (int l = 0; l < model->rowCount(model->index(g, 0)); ++l) {
        auto node = model->sharedNodeForIndex(model->index(l, 0, model->index(g, 0)));
        if (dataOf(node)->name == path) vc->outlineViewSetObjectValue(node);
      }
  }
  // Matches the whole text, "&" and dots included, and gives null when no item has it.
  QAction* menuItem(const QString& text) const {
    for (QAction* a : vc->selectMenu()->actions())
      if (a->text() == text) return a;
    return nullptr;
  }

  // Declared first, so the memory settings are in place before the controller is created and
  // outlive it. The spy likewise outlives the controller that points to it.
  FreshSettings settings{std::make_shared<platform::MemoryDefaultsBackend>()};
  PageSpy spy;
  std::unique_ptr<SameFileDeleteViewController> vc;
};

// originals/ (reference) and two other folders, one inside the other.
struct Fixture {
  TempDir dir;
  Fixture() {
    // Three groups by content: three copies of the photo with one in originals/, two texts in
    // originals/ only, and two documents with no copy there. That makes 7 files.
    dir.write("originals/photo.jpg", std::string(4000, 'p'));
    dir.write("inbox/photo.jpg", std::string(4000, 'p'));
    dir.write("inbox/old/photo (1).jpg", std::string(4000, 'p'));
    dir.write("originals/a.txt", "only in the reference folder");
    dir.write("originals/b.txt", "only in the reference folder");
    dir.write("inbox/x.doc", "no reference copy");
    dir.write("inbox/old/y.doc", "no reference copy");
  }
};

}  // namespace

TEST_F(ScopeScreenTest, TheStartPageCollectsSeveralFolders) {
  TempDir dir;
  for (const char* f : {"a", "b", "c", "d"}) dir.mkdir(f);
  auto* list = vc->searchFolderList();
  EXPECT_TRUE(list->list()->isHidden());
  // Two folders dropped at once make a list; nothing is scanned yet.
  QMimeData drop;
  // A URI list ends its lines with CR LF. The third folder does not exist and has to be dropped
  // without spoiling the other two.
  drop.setData("text/uri-list", QByteArray::fromStdString("file://" + (dir / "a") + "\r\nfile://" + (dir / "b") +
                                                          "\r\nfile://" + (dir / "not-there") + "\r\n"));
  EXPECT_TRUE(vc->dragView()->performDragOperation(&drop));
  EXPECT_EQ(list->count(), 2);
  EXPECT_TRUE(spy.calls.empty());
  EXPECT_FALSE(list->list()->isHidden());
  // One more folder joins the list while it holds some, once only.
  vc->viewDragAction(dir / "c");
  // "c" is in the list already, so 2 folders plus "c" and "d" make 4 and not 5.
  vc->takeChosenFolders({dir / "c", dir / "d"});
  EXPECT_EQ(list->count(), 4);
  EXPECT_EQ(list->scanButton()->text(), "Scan 4 Folders");
  // Delete removes the selected rows.
  list->list()->item(1)->setSelected(true);
  // Rows count from 0 in the order they were added, so 1 and 3 are "b" and "d".
  list->list()->item(3)->setSelected(true);
  // Sent straight to the list, so the test needs no keyboard focus. sendEvent returns after the
  // key is handled and leaves the event to its owner, here the stack.
  QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
  QApplication::sendEvent(list->list(), &del);
  ASSERT_EQ(list->count(), 2);
  // The rows have closed up after the removal: row 1 is now "c".
  list->setReference(1, true);
  const auto folders = list->folders();
  EXPECT_EQ(folders[0].path, dir / "a");
  EXPECT_FALSE(folders[0].reference);
  EXPECT_EQ(folders[1].path, dir / "c");
  EXPECT_TRUE(folders[1].reference);
  EXPECT_FALSE(list->list()->item(1)->icon().isNull());  // the padlock
  EXPECT_TRUE(list->list()->item(0)->icon().isNull());
}

TEST_F(ScopeScreenTest, ReferenceCopiesAreLockedAndNoRuleTicksThem) {
  Fixture f;
  auto* list = vc->searchFolderList();
  // originals/ comes second and so is row 1 for setReference. inbox/old is also reached through
  // inbox, yet its two files must count once: the title says 7 files, not 9.
  list->addFolders({f.dir / "inbox", f.dir / "originals", f.dir / "inbox/old"});
  list->setReference(1, true);
  vc->scanFolderList();
  ASSERT_TRUE(waitFor([&] { return vc->bSearchFinished(); }));
  EXPECT_EQ(spy.calls, (std::vector<std::string>{"progress", "detail"}));
  ASSERT_EQ(vc->outlineModel()->rowCount(), 3);
  EXPECT_TRUE(vc->titleLabel()->text().startsWith("7 files in 3 folders,")) << vc->titleLabel()->text().toStdString();
  const std::string ref1 = f.dir / "originals/photo.jpg", refA = f.dir / "originals/a.txt",
                    refB = f.dir / "originals/b.txt";
  for (const auto& [path, state] : leaves()) {
    // rfind from position 0 can match only at the start, which makes it a prefix test.
    const bool reference = path.rfind(f.dir / "originals/", 0) == 0;
    // Compares both ways: a reference copy must show the lock and any other copy must not.
    EXPECT_EQ(state.second == "Lock", reference) << path;
  }
  // A click on a locked box does nothing.
  clickBox(ref1);
  EXPECT_FALSE(leaves()[ref1].first);

  // Every rule of the menu, and the header box with each: never a reference
  // copy, never a whole group, nothing in the group of reference copies only.
  vc->selectButton()->menu();  // built with the page
  // The menu is never popped up here, so the signal is sent by hand to let the page bring the
  // items up to date.
  emit vc->selectMenu()->aboutToShow();
  ASSERT_NE(menuItem("Keep the Copies in Reference Folders"), nullptr);
  EXPECT_TRUE(menuItem("Keep the Copies in Reference Folders")->isEnabled());
  for (const char* item : {"Keep the Last Copy", "Keep the Newest", "Keep the Oldest", "Keep the Shortest Path",
                           "Keep the Copies in Reference Folders"}) {
    menuItem(item)->trigger();
    // An item carries its rule's number as data, and triggering it must make that rule the current
    // choice.
    EXPECT_EQ(vc->keepChoice().rule, static_cast<dup::KeepRule>(menuItem(item)->data().toInt())) << item;
    // The first pass looks at the ticks the menu item set, the second at those the header box sets
    // under the same rule.
    for (bool header : {false, true}) {
      if (header) {
        // Cleared first, so that the ticks counted below come from the header box alone.
        vc->setAllSelectOrNoSelect(false);
        vc->setAllSelectOrNoSelect(true);
      }
      auto l = leaves();
      EXPECT_FALSE(l[ref1].first || l[refA].first || l[refB].first) << item;
      // At most 3: the photo has two copies that are not locked, and one of the two documents must
      // stay, so 2 + 1. The reference rule gives 2, since it skips the documents.
      const size_t ticked = vc->allSelectNumArr().size();
      EXPECT_GE(ticked, 1u) << item;
      EXPECT_LE(ticked, 3u) << item;
    }
  }
  // The reference rule ticks both inbox copies of the photo and leaves the
  // group without a reference copy alone.
  menuItem("Keep the Copies in Reference Folders")->trigger();
  auto l = leaves();
  EXPECT_TRUE(l[f.dir / "inbox/photo.jpg"].first);
  EXPECT_TRUE(l[f.dir / "inbox/old/photo (1).jpg"].first);
  EXPECT_FALSE(l[f.dir / "inbox/x.doc"].first);
  EXPECT_FALSE(l[f.dir / "inbox/old/y.doc"].first);
  // Ticking every other copy of the photo by hand asks nothing: the reference copy stays.
  vc->setAllSelectOrNoSelect(false);
  clickBox(f.dir / "inbox/photo.jpg");
  clickBox(f.dir / "inbox/old/photo (1).jpg");
  EXPECT_EQ(vc->currentAlert(), nullptr);
  EXPECT_EQ(vc->allSelectNumArr().size(), 2u);
}

TEST_F(ScopeScreenTest, ExportIsTheJsonOfTheCommandLineAndSaysWhenItFails) {
  Fixture f;
  // Comma, quotes and line break are what CSV has to quote, and the byte ff is not valid UTF-8.
  // The dot ends the hex escape; a hex digit in its place would become part of it.
  const std::string odd = "we,\"ird\"\nname\xff.jpg";
  f.dir.write("inbox/" + odd, std::string(4000, 'p'));
  auto* list = vc->searchFolderList();
  list->addFolders({f.dir / "inbox", f.dir / "originals"});
  list->setReference(1, true);
  vc->scanFolderList();
  ASSERT_TRUE(waitFor([&] { return vc->bSearchFinished(); }));
  // The outline's order is not the export's.
  vc->outlineViewDidClickTableColumn(DuplicateOutlineModel::NameColumn);
  TempDir out;
  // An empty string means the file was saved. The flag picks JSON when true and CSV when false.
  ASSERT_EQ(vc->writeExport(QString::fromStdString(out / "d.json"), true), "");
  ASSERT_EQ(vc->writeExport(QString::fromStdString(out / "d.csv"), false), "");
  // The two outputs are compared byte for byte, so the command gets the same folders in the same
  // order, with the same one as reference.
  auto cli = run({cliPath(), "dupes", "--json", f.dir / "inbox", "--reference", f.dir / "originals"});
  ASSERT_EQ(cli.exitCode, 0) << cli.err;
  EXPECT_EQ(readFile(out / "d.json"), cli.out);
  EXPECT_NE(cli.out.find("\"reference\": true"), std::string::npos);
  const std::string csv = readFile(out / "d.csv");
  // The path stands in quotes with its inner quotes doubled. The line break and the byte ff go
  // through as they are, and the size follows.
  EXPECT_NE(csv.find(",\"" + f.dir.path() + "/inbox/we,\"\"ird\"\"\nname\xff.jpg\",4000,"), std::string::npos) << csv;

  // Through the dialog, to a place that cannot be written: the window says so.
  vc->exportResults();
  QFileDialog* dialog = nullptr;
  // exportResults returns while the dialog is still open, so the dialog is looked for among the
  // visible top-level windows.
  ASSERT_TRUE(waitFor([&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) dialog = d;
    return dialog != nullptr;
  }));
  dialog->setOption(QFileDialog::DontConfirmOverwrite);
  dialog->selectNameFilter("JSON (*.json)");
  // Stands for the user's choice of a file. /proc takes no new files, not even from root, so the
  // save fails whoever runs the test.
  emit dialog->fileSelected("/proc/twinsift-export.json");
  dialog->close();
  ASSERT_NE(vc->currentAlert(), nullptr);
  EXPECT_EQ(vc->currentAlert()->text(), "The list of duplicates could not be saved.");
  EXPECT_TRUE(vc->currentAlert()->informativeText().startsWith("/proc/twinsift-export.json: "));
}

TEST_F(ScopeScreenTest, ExclusionsFromTheEditorKeepFilesOutOfTheScan) {
  TempDir dir;
  // The name starts with a byte that is not valid UTF-8, so patterns and paths must be kept as
  // bytes to match it.
  const std::string bad = "\xff-cache";
  // All five files are equal and would form one group. Each exclusion below takes one out: the
  // folder d.jpg, "*.tmp" e.tmp and the ff pattern c.jpg.
  dir.write("pics/a.jpg", "same");
  dir.write("pics/b.jpg", "same");
  dir.write("pics/" + bad + "/c.jpg", "same");
  dir.write("pics/skip/d.jpg", "same");
  dir.write("pics/e.tmp", "same");
  widgets::ExclusionListEditor editor;
  editor.bindToSettings();
  editor.addFolder(dir / "pics/skip");
  editor.patternField()->setText("*.tmp");
  editor.addPatternButton()->click();
  EXPECT_TRUE(editor.patternField()->text().isEmpty());
  editor.addPattern("\xff*");
  editor.addPattern("to-remove");
  EXPECT_FALSE(editor.addPattern("*.tmp"));  // listed already
  // Row 3 is "to-remove", after the folder, "*.tmp" and the ff pattern; the refused second "*.tmp"
  // added no row.
  editor.list()->item(3)->setSelected(true);
  editor.removeButton()->click();
  const std::vector<std::string> expected = {dup::ExclusionList::folderPattern(dir / "pics/skip"), "*.tmp", "\xff*"};
  EXPECT_EQ(editor.patterns(), expected);
  // Stored as it changed, and read back whole (bytes that are not UTF-8 too).
  EXPECT_EQ(settings::duplicateExclusions(), expected);
  // Characters that could clash with the stored form: a line break, a percent sign and a raw byte.
  // "%41" must come back as those three characters and not as "A".
  EXPECT_EQ(settings::decodeExclusions(settings::encodeExclusions({"a\nb", "%41", "\xff"})),
            (std::vector<std::string>{"a\nb", "%41", "\xff"}));
  // The list shows the plain path, although what is stored is the pattern made from it.
  EXPECT_EQ(editor.list()->item(0)->text(), QString::fromStdString(dir / "pics/skip"));

  // The controller is older than these exclusions, so they have to be picked up when the scan
  // starts.
  vc->viewDragAction(dir / "pics");
  ASSERT_TRUE(waitFor([&] { return vc->bSearchFinished(); }));
  std::set<std::string> found;
  for (const auto& [path, state] : leaves()) found.insert(path);
  EXPECT_EQ(found, (std::set<std::string>{dir / "pics/a.jpg", dir / "pics/b.jpg"}));
}

// The preferences' size limit: only files larger than it are compared.
TEST_F(ScopeScreenTest, TheSizeLimitOfThePreferencesLeavesSmallerFilesOut) {
  TempDir dir;
  // 1000 bytes is exactly the limit of 1 KB set below and 1001 is one more. The two pairs show
  // that a KB is 1000 bytes here and that a file of just that size is left out.
  dir.write("small/a.txt", std::string(1000, 's'));
  dir.write("small/b.txt", std::string(1000, 's'));
  dir.write("big/a.bin", std::string(1001, 'b'));
  dir.write("big/b.bin", std::string(1001, 'b'));
  auto& store = platform::UserDefaults::standardUserDefaults();
  store.setInteger(settings::keys::kDuplicationLimit, 1);
  store.setInteger(settings::keys::kDuplicatesUnit, 1);  // KB
  vc->viewDragAction(dir.path());
  ASSERT_TRUE(waitFor([&] { return vc->bSearchFinished(); }));
  std::set<std::string> found;
  for (const auto& [path, state] : leaves()) found.insert(path);
  EXPECT_EQ(found, (std::set<std::string>{dir / "big/a.bin", dir / "big/b.bin"}));
}
