// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>

#include "support/FreshSettings.h"
#include "support/TestSupport.h"
#include "platform/QtDefaultsBackend.h"
#include "settings/DefaultsKeys.h"
#include "settings/PreferenceViewController.h"

using namespace twinsift;
using platform::DefaultsValue;
using platform::QtDefaultsBackend;
using platform::UserDefaults;
using settings::PreferenceViewController;
namespace keys = settings::keys;

namespace {

// The store on a settings file of its own, with the registrations of a new
// process.
class SettingsFile : public ::testing::Test {
 protected:
  void use(const std::string& file) { store.emplace(std::make_shared<QtDefaultsBackend>(file)); }
  test::TempDir dir;
  std::optional<test::FreshSettings> store;
};

class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : m_name(name) {
    if (const char* old = std::getenv(name)) m_old = old;
    value ? setenv(name, value, 1) : unsetenv(name);
  }
  ~ScopedEnv() { m_old ? setenv(m_name, m_old->c_str(), 1) : unsetenv(m_name); }

 private:
  const char* m_name;
  std::optional<std::string> m_old;
};

}  // namespace

TEST_F(SettingsFile, ValuesSurviveARestartAndReadBackTyped) {
  const std::string file = dir / "config/Twinsift/Twinsift.conf";
  auto child = test::run({DEFAULTS_WRITER, file});
  ASSERT_EQ(child.exitCode, 0) << child.err;

  use(file);
  auto& d = UserDefaults::standardUserDefaults();
  // What a restarted store gives back is text...
  auto raw = d.objectForKey(keys::kUserTrash);
  ASSERT_TRUE(raw.has_value());
  EXPECT_TRUE(std::holds_alternative<std::string>(*raw));
  // ...and the typed getters still give the values that were written.
  EXPECT_TRUE(UserDefaults::toBool(*PreferenceViewController::getUserTrashClicked()));
  EXPECT_EQ(UserDefaults::toInteger(*PreferenceViewController::getSystemCashesClicked()), 0);
  EXPECT_TRUE(PreferenceViewController::getHiddenStatusItem());
  EXPECT_EQ(PreferenceViewController::getLastClickRow(), 7);
  EXPECT_FLOAT_EQ(d.floatForKey(keys::kSpaceAlarm), 0.25f);
  EXPECT_EQ(d.integerForKey(keys::kDuplicatesUnit), 3);
  EXPECT_TRUE(d.boolForKey(keys::kFade));
  EXPECT_TRUE(d.boolForKey(keys::kHidenDuplication));
  EXPECT_EQ(d.stringForKey("TestText"), "a, b=c");
  // Not written: the registered defaults.
  EXPECT_TRUE(UserDefaults::toBool(*PreferenceViewController::getUserCashesClicked()));
  EXPECT_EQ(d.integerForKey(keys::kDiskUsageLimit), 1);
}

TEST_F(SettingsFile, SynchronizingSettersWriteTheFileAtOnce) {
  const std::string file = dir / "Twinsift.conf";
  use(file);
  PreferenceViewController::setHiddenStatusItem(true);
  EXPECT_NE(test::readFile(file).find("TWShowStatusItem=true"), std::string::npos);
  PreferenceViewController::setUserDownLoadsFolderClicked(1LL);
  const std::string text = test::readFile(file);
  EXPECT_NE(text.find("UserDownloads=1"), std::string::npos) << text;
  EXPECT_EQ(text.find("SpaceAlarm"), std::string::npos) << "registered values are never written";
  // A second reader of the file (another process) sees the value.
  QtDefaultsBackend other(file);
  EXPECT_EQ(UserDefaults::toInteger(other.read(keys::kUserDownloads).value_or(0LL)), 1);
}

TEST_F(SettingsFile, TypesOfARunningProcessAreKept) {
  QtDefaultsBackend backend(dir / "Twinsift.conf");
  const DefaultsValue values[] = {true, 42LL, 0.75, std::string("caf\xc3\xa9, ol\xc3\xa9")};
  for (const auto& v : values) {
    backend.write("k", v);
    EXPECT_EQ(backend.read("k"), v);
  }
  backend.remove("k");
  EXPECT_FALSE(backend.read("k").has_value());
  EXPECT_TRUE(backend.sync());
}

// Under a locale whose decimal point is a comma, numbers still go into the
// file and come back with the C locale's point. The locale is made here, so
// the test cannot pass without it.
TEST_F(SettingsFile, NumbersKeepTheirPointUnderAGermanLocale) {
  const test::TempDir locales;
  const auto made = test::run({"localedef", "-i", "de_DE", "-f", "UTF-8", locales / "de_DE.UTF-8"});
  ASSERT_TRUE(test::exists(locales / "de_DE.UTF-8/LC_NUMERIC")) << made.err;
  ScopedEnv path("LOCPATH", locales.path().c_str());
  ScopedEnv all("LC_ALL", "de_DE.UTF-8");
  struct Restore {
    std::string was = std::setlocale(LC_ALL, nullptr);
    ~Restore() { std::setlocale(LC_ALL, was.c_str()); }
  } restore;
  ASSERT_NE(std::setlocale(LC_ALL, ""), nullptr) << "de_DE.UTF-8 does not load";
  ASSERT_STREQ(std::localeconv()->decimal_point, ",");

  // A file as any run writes it (this process has not read it yet: QSettings
  // gives it back as text).
  const std::string file = dir.write("Twinsift.conf", "[General]\nSpaceAlarm=0.5\nMemoryAlarm=0.25\n");
  use(file);
  auto& d = UserDefaults::standardUserDefaults();
  EXPECT_FLOAT_EQ(d.floatForKey(keys::kSpaceAlarm), 0.5f);
  EXPECT_DOUBLE_EQ(d.doubleForKey(keys::kMemoryAlarm), 0.25);
  d.setFloat(keys::kSpaceAlarm, 0.75f);
  ASSERT_TRUE(d.synchronize());
  const std::string text = test::readFile(file);
  EXPECT_NE(text.find("SpaceAlarm=0.75\n"), std::string::npos) << text;
  EXPECT_EQ(UserDefaults::toString(0.5), "0.5");
}

TEST(QtDefaultsBackendPath, FollowsXdgConfigHome) {
  ScopedEnv home("HOME", "/home/someone");
  {
    ScopedEnv xdg("XDG_CONFIG_HOME", "/tmp/cfg");
    EXPECT_EQ(QtDefaultsBackend::defaultFilePath(), "/tmp/cfg/Twinsift/Twinsift.conf");
  }
  {
    ScopedEnv xdg("XDG_CONFIG_HOME", "relative/cfg");  // not absolute: ignored
    EXPECT_EQ(QtDefaultsBackend::defaultFilePath(), "/home/someone/.config/Twinsift/Twinsift.conf");
  }
  ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
  EXPECT_EQ(QtDefaultsBackend::defaultFilePath(), "/home/someone/.config/Twinsift/Twinsift.conf");
}
