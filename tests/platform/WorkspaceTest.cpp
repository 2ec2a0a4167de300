// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "support/TestSupport.h"
#include "platform/LocalFileUrl.h"
#include "platform/Workspace.h"

using namespace twinsift::platform;

// Checks that opening folders and URLs reports failure on the offscreen platform and for malformed
// input, and that file URLs carry the exact bytes of a path.
TEST(Workspace, NothingOpensOffscreenOrForBadInput) {
  twinsift::test::TempDir dir;
  EXPECT_FALSE(Workspace::openURL("https://www.twinsift.example/"));
  EXPECT_FALSE(Workspace::openFolder(dir.path()));
  EXPECT_FALSE(Workspace::openURL(""));
  EXPECT_FALSE(Workspace::openURL("no scheme"));
  EXPECT_FALSE(Workspace::openFolder(""));
  EXPECT_FALSE(Workspace::openFolder("relative/path"));
}

TEST(Workspace, FileUrlsKeepThePathBytes) {
  EXPECT_EQ(localFileUrl("/tmp/a b/caf\xc3\xa9").toLocalFile(), QString::fromUtf8("/tmp/a b/caf\xc3\xa9"));
  // The byte 0xFF is not valid UTF-8 and must become %FF, while a literal percent sign becomes
  // %25.
  EXPECT_EQ(localFileUrl("/tmp/x\xff%y").toEncoded(), QByteArray("file:///tmp/x%FF%25y"));
}
