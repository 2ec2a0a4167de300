// SPDX-License-Identifier: GPL-3.0-or-later
// The preferences panes offscreen, on a real settings file: what typing,
// clicking and a restart leave in the store and on screen.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSlider>
#include <QTest>
#include <any>
#include <fstream>
#include <memory>

#include "fastclean/UtilityFunctionOfData.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "prefs/PreferenceViewController.h"
#include "prefs/SegmentedControl.h"
#include "prefs/PrefsFixture.h"
#include "settings/DefaultsKeys.h"
#include "settings/DuplicateExclusions.h"
#include "widgets/ExclusionListEditor.h"

using namespace twinsift;
using platform::NotificationCenter;
using platform::UserDefaults;
using prefs::PreferenceViewController;
using prefs::SegmentedControl;
namespace keys = settings::keys;

namespace {

// Drives the preferences panes by mouse and keyboard and compares what the widgets show, what the
// store holds and what other code is told or reads. The fixture opens a pane on the store before
// each test. A restart is played by restart(), after which values come from the settings file;
// tests that look at the screen afterwards drop the old pane first and open a new one, because a
// pane shows what the store held when it was opened.
UserDefaults& store() { return UserDefaults::standardUserDefaults(); }

// What one notification name carried, in order.
class Posts {
 public:
  explicit Posts(const char* name) {
    // This object's address is the observer's identity and is also captured by the handler, so the
    // destructor has to withdraw it, and a copy of the object would receive nothing.
    NotificationCenter::defaultCenter().addObserver(this, name, [this](const platform::Notification& n) {
      // The notification is copied, so it can be examined after the post has ended.
      notes.push_back(n);
    });
  }
  ~Posts() { NotificationCenter::defaultCenter().removeObserver(this); }
  std::vector<platform::Notification> notes;
};

class Pane : public test::PrefsFixture {
 protected:
  void SetUp() override {
    // The base class comes first, because the pane loads from the store it prepares.
    test::PrefsFixture::SetUp();
    open();
  }
  void TearDown() override {
    // The reverse of SetUp: the pane goes while the store it uses is still in place.
    pane.reset();
    test::PrefsFixture::TearDown();
  }
  // A pane as a new window shows it, loaded from the store.
  void open() {
    pane = std::make_unique<PreferenceViewController>();
    pane->view()->show();
    pane->duplicatesView()->show();
  }
  // Sends real key events, so input limits and edit handlers act as they do for a user; setText
  // would not emit textEdited. The field is empty for a moment after the backspace, so its
  // handlers see that state too.
  static void type(QLineEdit* field, const QString& text) {
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
  }
  std::unique_ptr<PreferenceViewController> pane;
};

}  // namespace

TEST_F(Pane, SizeFieldsKeepFourUpperCaseCharactersAndStoreTheirValue) {
  const struct {
    QLineEdit* field;
    const char* key;
    QString typed, shown;
    long long stored;
  } rows[] = {
      {pane->infoSizeTextFiled(), keys::kDuplicationLimit, "12345", "1234", 1234},
      {pane->infoSizeTextFiled(), keys::kDuplicationLimit, "abc", "ABC", 0},
      {pane->diskUsageLimit(), keys::kDiskUsageLimit, "12345", "1234", 1234},
      {pane->diskUsageLimit(), keys::kDiskUsageLimit, "7gb", "7GB", 7},
  };
  // Rows for one field run in turn, each replacing the text before it. Of "12345" the fifth
  // character is refused, leaving 1234; "abc" shows as ABC and stores 0 for want of a leading
  // digit; "7gb" shows as 7GB and stores 7.
  for (const auto& r : rows) {
    type(r.field, r.typed);
    EXPECT_EQ(r.field->text(), r.shown) << r.key << " " << r.typed.toStdString();
    EXPECT_EQ(store().integerForKey(r.key), r.stored) << r.key << " " << r.typed.toStdString();
  }
  // Written to the file at once.
  restart();
  // The last row of each key is what remains: 0 from "abc" and 7 from "7gb".
  EXPECT_EQ(store().integerForKey(keys::kDuplicationLimit), 0);
  EXPECT_EQ(store().integerForKey(keys::kDiskUsageLimit), 7);
}

// A click stores the segment it selects: a click on the segment shown
// changes nothing, whatever was stored, and the fast clean reads what the
// control shows.
TEST_F(Pane, CleanTargetsStoreTheSegmentShown) {
  // The member pointer ties each control to the field the fast clean reads, so one loop can check
  // widget, store and record together.
  const struct {
    SegmentedControl* control;
    const char* key;
    int tag;
    std::optional<std::string> fastclean::SettingItems::*field;
  } rows[] = {
      {pane->SystemCashSege(), keys::kSystemCaches, 1, &fastclean::SettingItems::systemCaches},
      {pane->userCachSege(), keys::kUserCaches, 2, &fastclean::SettingItems::userCaches},
      {pane->systenLogSege(), keys::kSystemLogs, 3, &fastclean::SettingItems::systemLogs},
      {pane->userLogSege(), keys::kUserLogs, 4, &fastclean::SettingItems::userLogs},
      {pane->userTrashSege(), keys::kUserTrash, 5, &fastclean::SettingItems::userTrash},
      {pane->userDownSege(), keys::kUserDownloads, 6, &fastclean::SettingItems::downloads},
  };
  for (const auto& r : rows) {
    const int shown = r.control->selectedSegment();
    // Tags 1 to 4, the caches and logs, start on; 5 and 6, trash and downloads, start off.
    ASSERT_EQ(shown, r.tag <= 4 ? 1 : 0) << r.key;  // a fresh account's defaults
    Posts posts("changeCheckBox");
    // Two clicks on the segment already shown, then one on the other: 1, 1, 0 for a target that
    // starts on. A handler that merely toggled the stored value would fail at the first click.
    const int clicks[] = {shown, shown, 1 - shown};
    for (int segment : clicks) {
      QTest::mouseClick(r.control->segment(segment), Qt::LeftButton);
      EXPECT_EQ(r.control->selectedSegment(), segment) << r.key;
      EXPECT_EQ(store().integerForKey(r.key), segment) << r.key;
      // Fetched again after each click, so the record has to follow the store.
      const auto record = fastclean::UtilityFunctionOfData::getMyData().readerTxtForSettingValue();
      EXPECT_EQ(fastclean::SettingItems::isSelected((*record).*(r.field)), segment == 1) << r.key;
    }
    // Clicks that change nothing are posted as well, hence three notes for three clicks.
    ASSERT_EQ(posts.notes.size(), 3u) << r.key;
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_FALSE(posts.notes[i].object.has_value());
      // any_cast throws on a different type, so this also pins the payload types observers have to
      // ask for: int for the tag, bool for the flag.
      EXPECT_EQ(std::any_cast<int>(posts.notes[i].userInfo.at("tag")), r.tag);
      EXPECT_EQ(std::any_cast<bool>(posts.notes[i].userInfo.at("flag")), clicks[i] == 1);
    }
  }
}

TEST_F(Pane, StatusBoxShowsTheIconShownAndPostsHideThenShow) {
  // The box is the inverse of the stored value: checked means the icon is shown, while a stored
  // true means it is hidden.
  QCheckBox* box = pane->showStatusBtn();
  EXPECT_TRUE(box->isChecked());  // "TWShowStatusItem" NO: the icon is shown
  Posts posts("setStatusBarHidden");
  test::LogCapture log;
  QTest::mouseClick(box, Qt::LeftButton);
  EXPECT_FALSE(box->isChecked());
  EXPECT_TRUE(store().boolForKey(keys::kShowStatusItem));
  QTest::mouseClick(box, Qt::LeftButton);
  EXPECT_TRUE(box->isChecked());
  EXPECT_FALSE(store().boolForKey(keys::kShowStatusItem));
  ASSERT_EQ(posts.notes.size(), 2u);
  // The object carries the hidden state, so the first click, which clears the box, posts true.
  EXPECT_TRUE(std::any_cast<bool>(posts.notes[0].object));
  EXPECT_FALSE(std::any_cast<bool>(posts.notes[1].object));
  EXPECT_TRUE(log.contains("ischose:1"));
  EXPECT_TRUE(log.contains("ischose:0"));

  // Hidden, then a restart: the box, the store and the launch agree.
  QTest::mouseClick(box, Qt::LeftButton);
  // The third click left the icon hidden. That differs from the default, so the checks after the
  // restart cannot pass by falling back to it.
  pane.reset();
  restart();
  open();
  EXPECT_TRUE(PreferenceViewController::getHiddenStatusItem());
  EXPECT_FALSE(pane->showStatusBtn()->isChecked());
}

// After a restart the file gives every value back as text.
TEST_F(Pane, ValuesStoredAsTextShowAfterARestart) {
  EXPECT_EQ(pane->updateTime()->currentData().toLongLong(), 86400);  // nothing stored: the check runs daily
  pane.reset();
  test::makeDirs(dir() / "config/Twinsift");
  // The stream is a temporary that closes at the end of the statement, so the whole file is on
  // disk before restart() looks at it.
  std::ofstream(settingsPath()) << "[General]\n"
                                   "SpaceAlarm=0.75\n"
                                   "MemoryAlarm=0.05\n"
                                   "SystemCaches=0\n"
                                   "UserDownloads=1\n"
                                   "UserTrash=true\n"
                                   "TWShowStatusItem=true\n"
                                   "TWHidenDuplication=true\n"
                                   "TWSystemDuplication=1\n"
                                   "TWDuplicationLimit=12\n"
                                   "TWDuplicatesUnit=3\n"
                                   "TWDiskUsageLimit=500\n"
                                   "TWDiskUsageUnit=1\n"
                                   "SUEnableAutomaticChecks=true\n"
                                   "SUScheduledCheckInterval=604800\n";
  restart();
  open();
  // The sliders work in whole percent and the store in fractions: 0.75 shows as 75 and 0.05 as 5.
  EXPECT_EQ(pane->alarmSlider()->value(), 75);
  EXPECT_EQ(pane->memorySlider()->value(), 5);
  EXPECT_EQ(pane->SystemCashSege()->selectedSegment(), 0);
  EXPECT_EQ(pane->userCachSege()->selectedSegment(), 1);  // not in the file: the default
  EXPECT_EQ(pane->userDownSege()->selectedSegment(), 1);
  // The text "true" selects segment 1 just as "1" does for the downloads.
  EXPECT_EQ(pane->userTrashSege()->selectedSegment(), 1);
  EXPECT_FALSE(pane->showStatusBtn()->isChecked());
  EXPECT_TRUE(pane->hideCheckBox()->isChecked());
  EXPECT_TRUE(pane->sysCheckBox()->isChecked());
  EXPECT_EQ(pane->infoSizeTextFiled()->text(), "12");
  // Pop-ups are compared by the data of the chosen item, which is the stored value, so the order
  // of the items does not matter.
  EXPECT_EQ(pane->sizeInfo()->currentData().toLongLong(), 3);
  EXPECT_EQ(pane->diskUsageLimit()->text(), "500");
  EXPECT_EQ(pane->diskUsageUnit()->currentData().toLongLong(), 1);
  EXPECT_TRUE(pane->autoCheckUpdates()->isChecked());
  EXPECT_EQ(pane->updateTime()->currentData().toLongLong(), 604800);

  // Switches, slider and pop-ups write what they show, and it reads back.
  QTest::mouseClick(pane->hideCheckBox(), Qt::LeftButton);
  QTest::mouseClick(pane->autoCheckUpdates(), Qt::LeftButton);
  pane->alarmSlider()->setValue(20);
  pane->updateTime()->setCurrentIndex(pane->updateTime()->findData(QVariant::fromValue(86400LL)));
  // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so the test
  // emits it to make the pane store the new interval.
  emit pane->updateTime()->activated(pane->updateTime()->currentIndex());
  pane.reset();
  restart();
  open();
  EXPECT_FALSE(pane->hideCheckBox()->isChecked());
  EXPECT_FALSE(pane->autoCheckUpdates()->isChecked());
  EXPECT_EQ(pane->alarmSlider()->value(), 20);
  // The slider's 20 is stored as 20 / 100 = 0.2.
  EXPECT_FLOAT_EQ(store().floatForKey(keys::kSpaceAlarm), 0.2f);
  EXPECT_EQ(store().integerForKey(keys::kScheduledCheckInterval), 86400);
  EXPECT_FALSE(store().boolForKey(keys::kEnableAutomaticChecks));
}

// The duplicate finder's rows: the removal mode, the folders and patterns
// left out, and the size limit as the search reads it, in bytes.
TEST_F(Pane, DuplicateRowsStoreWhatTheSearchAndTheRemovalRead) {
  EXPECT_EQ(pane->removalModeBox()->currentData().toInt(), static_cast<int>(removal::RemovalMode::Delete));
  pane->removalModeBox()->setCurrentIndex(
      pane->removalModeBox()->findData(static_cast<int>(removal::RemovalMode::Trash)));
  // As with any index set from code, the signal of a user's choice has to be sent by hand, or the
  // mode would be shown but not stored.
  emit pane->removalModeBox()->activated(pane->removalModeBox()->currentIndex());
  ASSERT_TRUE(pane->exclusionEditor()->addPattern("*.tmp"));
  type(pane->infoSizeTextFiled(), "15");
  pane->sizeInfo()->setCurrentIndex(pane->sizeInfo()->findData(QVariant::fromValue(1LL)));
  emit pane->sizeInfo()->activated(pane->sizeInfo()->currentIndex());
  pane.reset();
  restart();
  // Read through the settings functions while no pane is open, so the values can only come from
  // the store.
  EXPECT_EQ(settings::PreferenceViewController::getRemovalMode(), removal::RemovalMode::Trash);
  EXPECT_EQ(settings::duplicateExclusions(), std::vector<std::string>{"*.tmp"});
  // Unit 1 is KB in steps of 1000, so 15 gives 15 x 1000 bytes.
  EXPECT_EQ(settings::PreferenceViewController::getDuplicateSizeLimit(), 15000u);
  open();
  EXPECT_EQ(pane->removalModeBox()->currentData().toInt(), static_cast<int>(removal::RemovalMode::Trash));
  EXPECT_EQ(pane->exclusionEditor()->patterns(), std::vector<std::string>{"*.tmp"});

  // Units 1-3 are KB, MB, GB as sizes are shown (decimal); anything else
  // leaves no limit.
  const struct {
    long long limit, unit;
    uint64_t bytes;
  } limits[] = {{0, 2, 0}, {3, 2, 3000000}, {2, 3, 2000000000}, {-5, 1, 0}, {7, 9, 0}};
  // 3 in unit 2 is 3 x 1000 x 1000 bytes, and 2 in unit 3 is 2 x 1000 x 1000 x 1000. A limit of -5
  // gives 0 and must not wrap into a huge unsigned number; the unknown unit 9 gives 0 whatever the
  // limit.
  for (const auto& l : limits) {
    store().setInteger(keys::kDuplicationLimit, l.limit);
    store().setInteger(keys::kDuplicatesUnit, l.unit);
    EXPECT_EQ(settings::PreferenceViewController::getDuplicateSizeLimit(), l.bytes) << l.limit << " " << l.unit;
  }
}
