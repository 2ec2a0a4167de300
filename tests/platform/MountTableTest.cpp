// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "platform/MountTable.h"
#include "support/TestSupport.h"

using namespace twinsift::platform;

// Checks the mountinfo parser at three levels: undoing escapes in one field, splitting one line
// into an entry, and reading a whole table, first from text and then from the running system. The
// line parser yields an optional, while the table parser drops the lines that fail and keeps the
// others in order.
TEST(MountTable, ParsesEveryFieldAndUndoesOctalEscapes) {
  auto e = parseMountInfoLine(
      "36 35 98:0 /mnt1 /mnt/my\\040disk\\011tab\\134back rw,noatime master:1 shared:7 - ext3 /dev/my\\040root "
      "rw,errors=continue");
  // A failed parse stops the test here, before the optional is dereferenced.
  ASSERT_TRUE(e);
  EXPECT_EQ(e->mountId, 36);
  EXPECT_EQ(e->parentId, 35);
  EXPECT_EQ(e->major, 98u);
  EXPECT_EQ(e->minor, 0u);
  EXPECT_EQ(e->root, "/mnt1");
  EXPECT_EQ(e->mountPoint, "/mnt/my disk\ttab\\back");
  EXPECT_EQ(e->options, "rw,noatime");
  EXPECT_EQ(e->optionalFields, (std::vector<std::string>{"master:1", "shared:7"}));
  EXPECT_EQ(e->fsType, "ext3");
  EXPECT_EQ(e->source, "/dev/my root");
  EXPECT_EQ(e->superOptions, "rw,errors=continue");
}

TEST(MountTable, KeepsBytesThatAreNotUtf8AndLeavesBrokenEscapes) {
  // Octal 351 is 0xE9, which alone is not valid UTF-8; paths are bytes, so it passes through
  // unchanged.
  EXPECT_EQ(unescapeMountField("/media/caf\\351"), std::string("/media/caf\xe9"));
  // An escape needs three octal digits, so these two stay as text.
  EXPECT_EQ(unescapeMountField("/a\\04"), "/a\\04");
  EXPECT_EQ(unescapeMountField("/a\\x41"), "/a\\x41");
  EXPECT_EQ(unescapeMountField("/a\\"), "/a\\");
}

TEST(MountTable, SkipsMalformedLines) {
  auto table = parseMountInfo(
      "28 1 254:0 / / rw - ext4 /dev/vda rw\n"
      "garbage\n"
      "29 28 0:26 / /x rw shared:1 tmpfs tmpfs rw\n"  // no separator
      "30 28 x:1 / /y rw - ext4 /dev/y rw\n"
      "31 28 0:27 / /z rw - tmpfs tmpfs rw");
  ASSERT_EQ(table.size(), 2u);
  // The last line has no newline at its end and still counts.
  EXPECT_EQ(table[0].mountPoint, "/");
  EXPECT_EQ(table[1].mountPoint, "/z");
}

TEST(MountTable, ReadsTheLiveTable) {
  std::vector<MountEntry> table;
  ASSERT_TRUE(readMountTable(table));
  EXPECT_TRUE(std::any_of(table.begin(), table.end(), [](const auto& m) { return m.mountPoint == "/"; }));
  EXPECT_FALSE(readMountTable(table, "/nonexistent/mountinfo"));
}
