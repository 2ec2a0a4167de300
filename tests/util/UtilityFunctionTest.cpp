// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <any>
#include <vector>

#include "platform/NotificationCenter.h"
#include "util/Color.h"
#include "util/FSRef.h"
#include "util/UtilityFunction.h"
#include "util/UtilityObject.h"

using namespace twinsift::util;

// Checks the small shared helpers: kernel version parsing and its gate, the row selection
// notification, colour scaling, the shared state object and raw path references. The notification
// centre and the state object are shared by the whole process, so the tests that touch them undo
// their changes before they end.
TEST(UtilityFunction, KernelReleaseAsVersionWord) {
  const struct {
    const char* release;
    // Each part takes one byte as two decimal digits, so 5.10 is 0x0510 and compares above 5.9 as
    // 0x0509. Parts over 99 are held at 99, and a missing minor number gives no value.
    std::optional<uint16_t> word;
  } rows[] = {
      {"6.1.0-18-amd64", 0x0601}, {"5.10.0-28-cloud-amd64", 0x0510}, {"4.19.0", 0x0419}, {"5.0", 0x0500},
      {"4.9.337", 0x0409},        {"6.14.2-arch1", 0x0614},         {"123.456", 0x9999}, {"6", std::nullopt},
      {"6.", std::nullopt},       {"", std::nullopt},               {"linux", std::nullopt},
  };
  for (const auto& r : rows) EXPECT_EQ(UtilityFunction::versionWordFromRelease(r.release), r.word) << r.release;
}

TEST(UtilityFunction, GateComparesTheRunningKernelWithTheOldestSupported) {
  struct utsname names;
  ASSERT_EQ(uname(&names), 0);
  auto word = UtilityFunction::kernelVersionWord();
  ASSERT_TRUE(word.has_value()) << names.release;
  EXPECT_EQ(word, UtilityFunction::versionWordFromRelease(names.release));
  EXPECT_EQ(UtilityFunction::isBelow1050SystemVer(), *word < 0x0500);
  // Below 5.0 means 4.x and older.
  EXPECT_LT(*UtilityFunction::versionWordFromRelease("4.99.1"), UtilityFunction::kOldestSupportedKernel);
  // 5.0.0 packs to 0x0500 and passes, while 4.99.1 packs to 0x0499 and stays below the limit.
  EXPECT_GE(*UtilityFunction::versionWordFromRelease("5.0.0"), UtilityFunction::kOldestSupportedKernel);
}

TEST(UtilityFunction, SelectRowNotificationCarriesAnEmptyArrayAndTheRow) {
  auto& center = twinsift::platform::NotificationCenter::defaultCenter();
  int observer = 0;
  std::vector<std::any> seen;
  int posts = 0;
  // The address of the local int serves only as the key for removal. The handler writes to locals
  // by reference, so it must not stay registered after this test returns.
  center.addObserver(&observer, "shouldSelectRow", [&](const twinsift::platform::Notification& n) {
    ++posts;
    // The pointer form of any_cast gives null for another type, which leaves `seen` empty and
    // fails the size check below instead of throwing.
    if (auto* v = std::any_cast<std::vector<std::any>>(&n.object)) seen = *v;
  });
  UtilityFunction::callSelectNotificationForMainWindowLeft(3);
  center.removeObserver(&observer);
  EXPECT_EQ(posts, 1);
  ASSERT_EQ(seen.size(), 2u);
  auto* first = std::any_cast<std::vector<std::any>>(&seen[0]);
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->empty());
  ASSERT_NE(std::any_cast<int>(&seen[1]), nullptr);
  EXPECT_EQ(std::any_cast<int>(seen[1]), 3);
}

TEST(UtilityFunction, ColorDividesByTwoHundredFiftyFiveAndKeepsAlpha) {
  constexpr Color c = getColor(255, 51, 0, 0.5f);
  // 51 / 255 gives 0.2, while the alpha of 0.5 is passed through undivided.
  EXPECT_EQ(c, (Color{1.0, 0.2, 0.0, 0.5}));
  EXPECT_DOUBLE_EQ(getColor(128, 0, 0, 1).red, 128.0 / 255.0);
}

TEST(UtilityFunction, SharedObjectStartsWithItsInitialValues) {
  auto& o = UtilityObject::getMyObject();
  // The initial values below hold only while no earlier test in the same process has changed this
  // object.
  EXPECT_EQ(&o, &UtilityObject::getMyObject());
  EXPECT_EQ(o.totalBubbleCount(), 0);
  EXPECT_EQ(o.liveBubbleCount(), 0);
  EXPECT_FALSE(o.isOpenLocked());
  EXPECT_TRUE(o.isCanBeAction());
  o.setIsOpenLocked(true);
  EXPECT_TRUE(UtilityObject::getMyObject().isOpenLocked());
  o.setIsOpenLocked(false);
}

TEST(UtilityFunction, FileReferenceKeepsThePathBytes) {
  const std::string name = "/tmp/caf\xe9\xff";
  EXPECT_EQ(fsref(name).path, name);
  EXPECT_TRUE(fsref("").empty());
}
