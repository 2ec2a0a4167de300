// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "settings/DefaultsKeys.h"
#include "support/FreshSettings.h"
#include "settings/PreferenceViewController.h"

using namespace twinsift::settings;
using twinsift::platform::DefaultsValue;
using twinsift::platform::MemoryDefaultsBackend;
using twinsift::platform::UserDefaults;

namespace {

// A backend that counts synchronizations.
class CountingBackend final : public twinsift::platform::DefaultsBackend {
 public:
  std::optional<DefaultsValue> read(const std::string& key) override { return m_values.read(key); }
  void write(const std::string& key, const DefaultsValue& value) override { m_values.write(key, value); }
  void remove(const std::string& key) override { m_values.remove(key); }
  // Counts the call and reports success. There is nothing to flush, as the values live in memory;
  // write and remove do not touch the counter, so a test can tell storing from synchronizing.
  bool sync() override {
    ++syncs;
    return true;
  }
  int syncs = 0;

 private:
  MemoryDefaultsBackend m_values;
};

// A fresh store with the registrations of a new process.
class FreshStore : public ::testing::Test {
 protected:
  // Declared before the store because members are built in this order and the store's constructor
  // takes the backend. On the way out the store detaches itself first, while this handle still
  // keeps the backend alive.
  std::shared_ptr<CountingBackend> backend = std::make_shared<CountingBackend>();
  twinsift::test::FreshSettings store{backend};

  // A missing value counts as false, so an EXPECT_FALSE on it does not prove that anything is
  // stored or registered, while an EXPECT_TRUE does need a value.
  static bool asBool(const std::optional<DefaultsValue>& v) { return v && UserDefaults::toBool(*v); }
};

}  // namespace

// Nothing is written in this test, so the values come from the registered defaults. The last check
// reads the backend directly to show that registering leaves it empty.
TEST_F(FreshStore, DefaultsOfAFreshAccount) {
  EXPECT_TRUE(asBool(PreferenceViewController::getSystemCashesClicked()));
  EXPECT_TRUE(asBool(PreferenceViewController::getUserCashesClicked()));
  EXPECT_TRUE(asBool(PreferenceViewController::getSystemLogsClickedClicked()));
  EXPECT_TRUE(asBool(PreferenceViewController::getUserLogsClicked()));
  EXPECT_FALSE(asBool(PreferenceViewController::getUserTrashClicked()));
  EXPECT_FALSE(asBool(PreferenceViewController::getUserDownLoadsFoldeClicked()));
  EXPECT_EQ(PreferenceViewController::getLastClickRow(), 0);
  EXPECT_FALSE(PreferenceViewController::getHiddenStatusItem());

  auto& d = UserDefaults::standardUserDefaults();
  const struct {
    const char* key;
    double value;
  } numbers[] = {
      {keys::kSpaceAlarm, 0.1},      {keys::kMemoryAlarm, 0.1},     {keys::kLoginCheck, 0},
      {keys::kToolbarItem, 0},       {keys::kDuplicationLimit, 0},  {keys::kDuplicatesUnit, 2},
      {keys::kDiskUsageLimit, 1},    {keys::kDiskUsageUnit, 2},     {keys::kHidenDuplication, 0},
      {keys::kSystemDuplication, 0}, {keys::kShowStatusItem, 0},
  };
  // Both sides are narrowed to float, because 0.1 as a double differs from 0.1 as a float.
  for (const auto& n : numbers) EXPECT_FLOAT_EQ(d.floatForKey(n.key), static_cast<float>(n.value)) << n.key;
  // At 10 % free the start-up volume is in its warning form.
  EXPECT_TRUE(10.0f <= d.floatForKey(keys::kSpaceAlarm) * 100.0f);
  // No registered default: 0 / NO / nothing.
  for (const char* key : {keys::kEnableAutomaticChecks, keys::kScheduledCheckInterval, keys::kDisplayType}) {
    // The object lookup is what tells a missing value from a stored 0; the integer read gives 0
    // for both.
    EXPECT_FALSE(d.objectForKey(key).has_value()) << key;
    EXPECT_EQ(d.integerForKey(key), 0) << key;
  }
  // Registered values are never written.
  EXPECT_FALSE(backend->read(keys::kSystemCaches).has_value());
}

TEST_F(FreshStore, SettersStoreTheNumberAndSynchronizeAsDocumented) {
  using Setter = void (*)(const DefaultsValue&);
  using Getter = std::optional<DefaultsValue> (*)();
  // Each row ties a key to its setter and getter, so a pair wired to the wrong key fails on the
  // direct backend read, even if the two agree with each other.
  const struct {
    const char* key;
    Setter set;
    Getter get;
  } targets[] = {
      {keys::kSystemCaches, PreferenceViewController::setSystemCashesClicked,
       PreferenceViewController::getSystemCashesClicked},
      {keys::kUserCaches, PreferenceViewController::setUserCashesClicked,
       PreferenceViewController::getUserCashesClicked},
      {keys::kSystemLogs, PreferenceViewController::setSystemLogsClicked,
       PreferenceViewController::getSystemLogsClickedClicked},
      {keys::kUserLogs, PreferenceViewController::setUserLogsClicked, PreferenceViewController::getUserLogsClicked},
      {keys::kUserTrash, PreferenceViewController::setUserTrashClicked,
       PreferenceViewController::getUserTrashClicked},
      {keys::kUserDownloads, PreferenceViewController::setUserDownLoadsFolderClicked,
       PreferenceViewController::getUserDownLoadsFoldeClicked},
  };
  for (const auto& t : targets) {
    SCOPED_TRACE(t.key);
    // The counter runs on across the rows, so it is compared with its value just before the call:
    // exactly one synchronization per setter.
    const int before = backend->syncs;
    t.set(DefaultsValue(7LL));  // whatever number it is given
    EXPECT_EQ(backend->syncs, before + 1);
    EXPECT_EQ(backend->read(t.key), DefaultsValue(7LL));
    EXPECT_EQ(t.get(), DefaultsValue(7LL));
    t.set(0);
    EXPECT_FALSE(asBool(t.get()));
  }

  int before = backend->syncs;
  PreferenceViewController::setHiddenStatusItem(true);
  EXPECT_EQ(backend->syncs, before + 1);
  // The flag is stored as given, without inversion: true for the "hidden" setter is true under the
  // "show" key.
  EXPECT_EQ(backend->read(keys::kShowStatusItem), DefaultsValue(true));
  EXPECT_TRUE(PreferenceViewController::getHiddenStatusItem());

  before = backend->syncs;
  PreferenceViewController::setLastClickRow(5);
  // The unchanged counter shows that this setter skips the synchronization; the new row is
  // readable at once all the same.
  EXPECT_EQ(backend->syncs, before);  // not written to disk at once
  EXPECT_EQ(PreferenceViewController::getLastClickRow(), 5);
}

TEST_F(FreshStore, ValuesOfOtherTypesReadThroughTheConversions) {
  // The row is read back as a 32-bit integer: 2.9 loses its fraction and gives 2, text without a
  // number gives 0, and 4294967305, which is 2^32 + 9, keeps only its low 32 bits, 9.
  const struct {
    DefaultsValue stored;
    int32_t row;
  } rows[] = {
      {std::string("YES"), 1}, {std::string("12"), 12}, {std::string("abc"), 0},
      {2.9, 2},                {true, 1},                {(1LL << 32) + 9, 9},  // low 32 bits
      {-1LL, -1},
  };
  for (const auto& r : rows) {
    PreferenceViewController::setLastClickRow(r.stored);
    EXPECT_EQ(PreferenceViewController::getLastClickRow(), r.row) << UserDefaults::toString(r.stored);
  }
  for (const char* text : {"YES", "true", "1"}) {
    // Written straight to the backend, past the setter, so the getter has to convert text it did
    // not store itself and must not answer from a remembered value.
    backend->write(keys::kShowStatusItem, std::string(text));
    EXPECT_TRUE(PreferenceViewController::getHiddenStatusItem()) << text;
  }
  for (const char* text : {"NO", "false", "0", "abc"}) {
    backend->write(keys::kShowStatusItem, std::string(text));
    EXPECT_FALSE(PreferenceViewController::getHiddenStatusItem()) << text;
  }
  // A stored value gone: the registered one again.
  backend->remove(keys::kShowStatusItem);
  EXPECT_FALSE(PreferenceViewController::getHiddenStatusItem());
}

TEST_F(FreshStore, TheRemovalModeIsStoredByNameAndAnUnknownNameDeletes) {
  using twinsift::removal::RemovalMode;
  EXPECT_EQ(PreferenceViewController::getRemovalMode(), RemovalMode::Delete);
  // Delete comes last on purpose of the check: it is also the answer when nothing is stored, and
  // here it has to replace a stored Clone.
  for (RemovalMode m : {RemovalMode::Trash, RemovalMode::HardLink, RemovalMode::Clone, RemovalMode::Delete}) {
    PreferenceViewController::setRemovalMode(m);
    EXPECT_EQ(PreferenceViewController::getRemovalMode(), m);
  }
  PreferenceViewController::setRemovalMode(RemovalMode::HardLink);
  EXPECT_EQ(backend->read(keys::kRemovalMode), DefaultsValue(std::string("link")));  // what the file holds
  // This overwrites a valid "link", so the result also shows that an unknown name does not leave
  // the previous mode in force.
  backend->write(keys::kRemovalMode, std::string("shred"));
  EXPECT_EQ(PreferenceViewController::getRemovalMode(), RemovalMode::Delete);
}

// No fixture here, so nothing registers the defaults on the test's behalf: the first getter calls,
// made from four threads at once, have to bring them in.
TEST(PreferenceViewController, RegistersOnceFromManyThreads) {
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) threads.emplace_back([] { (void)PreferenceViewController::getLastClickRow(); });
  // All threads must have ended before the store is looked at, so that the check cannot run ahead
  // of the registration.
  for (auto& t : threads) t.join();
  // One key stands for the whole set. This one has a registered value of 2, so it is present
  // without any write.
  EXPECT_TRUE(UserDefaults::standardUserDefaults().objectForKey(keys::kDuplicatesUnit).has_value());
}
