// SPDX-License-Identifier: GPL-3.0-or-later
// A folder mounted a second time is walked once.
#include <sys/mount.h>

#include <gtest/gtest.h>

#include "EngineSupport.h"
#include "support/TestSupport.h"

using namespace twinsift;
using twinsift::test::TempDir;

// A second mount of the same folder (a bind mount) is the same folder.
TEST(WalkMounts, SecondMountOfAFolderIsNoGroup) {
  if (!test::isRoot()) GTEST_SKIP() << "needs root for a bind mount";
  TempDir dir;
  dir.write("data/file", std::string(4000, 'q'));
  dir.mkdir("again");
  ASSERT_EQ(::mount((dir / "data").c_str(), (dir / "again").c_str(), nullptr, MS_BIND, nullptr), 0);
  auto files = test::walk(dir.path()).files;
  auto groups = test::engineGroups(dir.path());
  ::umount2((dir / "again").c_str(), MNT_DETACH);
  EXPECT_EQ(files.size(), 1u);
  EXPECT_TRUE(groups.empty());
}
