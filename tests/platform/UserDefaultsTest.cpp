// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "platform/UserDefaults.h"

using namespace twinsift::platform;

// Covers the typed getters of the defaults store: first how single values convert, then where a
// value comes from, which is the backend, else the registered defaults, else a zero or empty
// result. The second test works on the shared store, so it sets a memory backend and clears the
// registrations before it starts, and lets go of both at the end.
TEST(UserDefaults, ConversionsOfTheTypedGetters) {
  struct Row {
    DefaultsValue value;
    bool b;
    long long i;
    double d;
    const char* s;
  } rows[] = {
      {true, true, 1, 1.0, "1"},
      {false, false, 0, 0.0, "0"},
      {5LL, true, 5, 5.0, "5"},
      {0.75, true, 0, 0.75, "0.75"},
      {std::string("YES"), true, 1, 1.0, "YES"},
      {std::string("true"), true, 1, 1.0, "true"},
      {std::string("false"), false, 0, 0.0, "false"},
      {std::string("NO"), false, 0, 0.0, "NO"},
      {std::string("12abc"), true, 12, 12.0, "12abc"},
      {std::string("abc"), false, 0, 0.0, "abc"},
      {std::string("  -3"), true, -3, -3.0, "  -3"},
      {std::string("0.1"), false, 0, 0.1, "0.1"},
      {std::string("007"), true, 7, 7.0, "007"},
  };
  // Text counts as a number as far as its front reads as one, so "12abc" gives 12. As a bool, the
  // text "0.1" is false while the number 0.75 is true, although both have the integer value 0.
  for (const auto& r : rows) {
    SCOPED_TRACE(UserDefaults::toString(r.value));
    EXPECT_EQ(UserDefaults::toBool(r.value), r.b);
    EXPECT_EQ(UserDefaults::toInteger(r.value), r.i);
    EXPECT_DOUBLE_EQ(UserDefaults::toDouble(r.value), r.d);
    EXPECT_EQ(UserDefaults::toString(r.value), r.s);
  }
}

TEST(UserDefaults, StoredValueOverridesRegisteredOneWhichIsNeverWritten) {
  auto& d = UserDefaults::standardUserDefaults();
  auto backend = std::make_shared<MemoryDefaultsBackend>();
  d.setBackend(backend);
  d.resetRegisteredDefaults();
  d.registerDefaults({{"SpaceAlarm", 0.1}, {"UserTrash", false}});
  EXPECT_FLOAT_EQ(d.floatForKey("SpaceAlarm"), 0.1f);
  EXPECT_FALSE(backend->read("SpaceAlarm").has_value());
  d.setFloat("SpaceAlarm", 0.5f);
  EXPECT_FLOAT_EQ(d.floatForKey("SpaceAlarm"), 0.5f);
  // Removing the stored value uncovers the registered one again.
  d.removeObjectForKey("SpaceAlarm");
  EXPECT_FLOAT_EQ(d.floatForKey("SpaceAlarm"), 0.1f);
  // No stored and no registered value.
  EXPECT_FALSE(d.boolForKey("DisplayType"));
  EXPECT_EQ(d.integerForKey("DisplayType"), 0);
  EXPECT_EQ(d.stringForKey("DisplayType"), "");
  EXPECT_FALSE(d.objectForKey("DisplayType").has_value());
  d.resetRegisteredDefaults();
  d.setBackend(nullptr);
}
