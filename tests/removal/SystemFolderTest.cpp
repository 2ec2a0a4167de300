// SPDX-License-Identifier: GPL-3.0-or-later
#include "removal/SystemFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "support/TestSupport.h"

using twinsift::removal::SystemFolder;
using twinsift::test::TempDir;

namespace {

// Writes the entries in the order given, which lets a test put its keys out of order. Keys and
// values are not escaped, so they must not contain & or <.
std::string plist(const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>\n";
  for (const auto& [k, v] : entries) s += "<key>" + k + "</key><string>" + v + "</string>\n";
  return s + "</dict></plist>\n";
}

class ProtectedPaths : public ::testing::Test {
 protected:
  // HOME points to an empty folder, so the results do not depend on the account running the tests.
  // Without XDG_CONFIG_HOME, the user's settings are looked for under .config in that folder.
  void SetUp() override {
    const char* old = std::getenv("HOME");
    m_oldHome = old ? old : "";
    ::setenv("HOME", m_home.path().c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
  }
  void TearDown() override {
    ::setenv("HOME", m_oldHome.c_str(), 1);
    // The override is static and would otherwise carry over into the next test.
    SystemFolder::setListPathForTesting({});
  }
  TempDir m_home, m_lists;
  std::string m_oldHome;
};

TEST_F(ProtectedPaths, ShippedListGuardsSystemAndHomeFoldersThemselves) {
  SystemFolder::setListPathForTesting(std::string(TWINSIFT_BINARY_DIR) + "/share/plist/SystemFile.plist");
  // A renamed documents folder shows that the name comes from the user's settings: Dokumente is
  // protected below and Documents is not.
  m_home.write(".config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
  const std::string h = m_home.path();
  struct Row {
    std::string path;
    bool isProtected;
  } rows[] = {
      {"/", true},           {"/usr", true},          {"/etc", true},         {"/proc", true},
      {"/usr/", false},      {"/etc/fstab", false},   {"/System", false},     {"/usr/bin/x", false},
      {h, true},             {h + "/Dokumente", true}, {h + "/.cache", true},  {h + "/Dokumente/a.pdf", false},
      {h + "/Documents", false},  // not this user's documents folder
  };
  for (const auto& r : rows) EXPECT_EQ(SystemFolder::isSystemFileWithFilePath(r.path), r.isProtected) << r.path;
}

TEST_F(ProtectedPaths, ExactMatchesOfNumberedKeysOnly) {
  // Keys are read from "0" up to the entry count minus one: "5" is never reached.
  const std::string file = m_lists.write("l.plist", plist({{"0", "/System"}, {"5", "/opt"}, {"1", "/a b\xc3\xa9"}}));
  SystemFolder::setListPathForTesting(file);
  EXPECT_TRUE(SystemFolder::isSystemFileWithFilePath("/System"));
  // Paths are compared as they are: a trailing slash is enough to miss.
  EXPECT_FALSE(SystemFolder::isSystemFileWithFilePath("/System/"));
  EXPECT_TRUE(SystemFolder::isSystemFileWithFilePath("/a b\xc3\xa9"));
  EXPECT_FALSE(SystemFolder::isSystemFileWithFilePath("/opt"));

  // Read at every call: an emptied or missing list protects nothing.
  m_lists.write("l.plist", plist({}));
  // The path was not set again; the same file was only rewritten.
  EXPECT_FALSE(SystemFolder::isSystemFileWithFilePath("/System"));
  SystemFolder::setListPathForTesting(m_lists / "missing.plist");
  EXPECT_FALSE(SystemFolder::isSystemFileWithFilePath("/System"));
  // Even the root folder is protected only through the list.
  EXPECT_FALSE(SystemFolder::isSystemFileWithFilePath("/"));
}

}  // namespace
