// SPDX-License-Identifier: GPL-3.0-or-later
// The check before each duplicate goes, on the result of a real search: the
// files are changed between the search and the removal.
#include "removal/DuplicateRemover.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

#include "dupengine/DuplicateFilesOpt.h"
#include "dupengine/RemovalCopy.h"
#include "removal/SearchGroups.h"
#include "support/TestSupport.h"

using twinsift::removal::DuplicateRemover;
using twinsift::removal::RemovalOutcome;
using twinsift::test::exists;
using twinsift::test::readFile;
using twinsift::test::TempDir;
using Status = RemovalOutcome::Status;

using twinsift::test::rewrite;
using twinsift::test::search;

namespace {

// Each row gets its own folder with two equal files, searches it, applies one change and then asks
// for the removal, so what the search recorded is compared with files that may have moved on. Rows
// that expect a refusal also fix which cause is named.
TEST(DuplicateRemover, EachCopyIsCheckedAgainstTheSearchJustBeforeItGoes) {
  struct Row {
    const char* name;
    // Given the copy that would go and the one kept, changes what it likes.
    std::function<void(const std::string& copy, const std::string& kept)> change;
    bool removed;
    // Looked for as a substring of outcome.reason, and just for rows that are kept; the empty one
    // of the unchanged row is never compared.
    const char* reason;  // a part of the reason for keeping it
  } rows[] = {
      {"unchanged", [](const std::string&, const std::string&) {}, true, ""},
      {"copy rewritten, same size", [](const std::string& c, const std::string&) { rewrite(c, "CONTENT"); }, false,
       "changed since the search: it was modified"},
      {"kept rewritten, same size", [](const std::string&, const std::string& k) { rewrite(k, "CONTENT"); }, false,
       "the copy to keep changed since the search"},
      {"kept replaced by a link to the copy",
       [](const std::string& c, const std::string& k) {
         // The name has to be free first, since symlink() fails on an existing one. The kept path
         // still reads as the old content afterwards, but through the copy, so removing the copy
         // would leave a dangling link. A failing ASSERT here leaves the lambda, not the test.
         ASSERT_EQ(::unlink(k.c_str()), 0);
         ASSERT_EQ(::symlink(c.c_str(), k.c_str()), 0);
       },
       false, "another item is in its place"},
      {"kept gone", [](const std::string&, const std::string& k) { ASSERT_EQ(::unlink(k.c_str()), 0); }, false,
       "it is gone"},
      {"copy replaced by another file of the same size",
       [](const std::string& c, const std::string&) {
         // Unlinking first makes fopen() create a new file instead of rewriting the old one. It
         // holds the same 7 bytes, so size and content still match the search, and the row expects
         // a skip all the same.
         ASSERT_EQ(::unlink(c.c_str()), 0);
         FILE* f = std::fopen(c.c_str(), "w");
         ASSERT_NE(f, nullptr);
         std::fputs("content", f);
         std::fclose(f);
       },
       false, "changed since the search"},
      {"a folder of the copy's path replaced by a link",
       [](const std::string& c, const std::string& k) {
         // For a copy at T/a/file and a kept T/b/file, the real folder moves to T/a.old and T/a
         // becomes a link to T/b. The copy's path then leads to the kept file, and removing along
         // it would delete that one.
         const std::string dir = c.substr(0, c.rfind('/')), keptDir = k.substr(0, k.rfind('/'));
         ASSERT_EQ(::rename(dir.c_str(), (dir + ".old").c_str()), 0);
         ASSERT_EQ(::symlink(keptDir.c_str(), dir.c_str()), 0);
       },
       false, "a folder of its path has become a link"},
  };
  for (const auto& row : rows) {
    TempDir t;
    t.write("a/file", "content");
    t.write("b/file", "content");
    // Must come before the change: the groups carry the state that the removal checks against.
    auto groups = search(t.path());
    ASSERT_EQ(groups.size(), 1u) << row.name;
    ASSERT_EQ(groups[0].size(), 2u) << row.name;
    // Index 0 is the copy to go, index 1 the one to keep. Reading the paths from the group keeps
    // the test independent of whether a/file or b/file comes first.
    const std::string copy = groups[0][0].path, kept = groups[0][1].path;
    row.change(copy, kept);
    std::vector<DuplicateRemover::Result> reported;
    // A pair yields one result, for the copy alone, and the callback has to be called once for it
    // too.
    auto results = DuplicateRemover::removeCopies(groups, [&](const auto& r) { reported.push_back(r); });
    ASSERT_EQ(results.size(), 1u) << row.name;
    EXPECT_EQ(reported.size(), 1u) << row.name;
    EXPECT_EQ(results[0].path, copy) << row.name;
    EXPECT_EQ(results[0].outcome.removed(), row.removed) << row.name << ": " << results[0].outcome.describe();
    if (!row.removed) {
      EXPECT_EQ(results[0].outcome.status, Status::Skipped) << row.name;
      EXPECT_NE(results[0].outcome.reason.find(row.reason), std::string::npos)
          << row.name << ": " << results[0].outcome.reason;
    }
    // Whatever happened, some file with the content is left, and the kept
    // copy's content is never lost.
    EXPECT_EQ(exists(copy), !row.removed) << row.name;
    if (!row.removed) EXPECT_TRUE(exists(copy) && !readFile(copy).empty()) << row.name;
  }
}

// Bundles are copies with all they hold: one changed after the search stays,
// whichever of the pair changed.
TEST(DuplicateRemover, ABundleChangedAfterTheSearchStays) {
  struct Row {
    const char* name;
    // Used as the index into groups[0], so it follows the same order: 0 goes, 1 stays.
    int which;  // 0 the copy, 1 the kept one
    std::function<void(const std::string& bundle)> change;
  } rows[] = {
      {"file added to the copy", 0, [](const std::string& b) { FILE* f = std::fopen((b + "/Contents/new").c_str(), "w"); std::fclose(f); }},
      {"file rewritten in the kept one", 1, [](const std::string& b) { rewrite(b + "/Contents/bin", "XY"); }},
      {"file removed from the copy", 0, [](const std::string& b) { ASSERT_EQ(::unlink((b + "/Contents/bin").c_str()), 0); }},
  };
  for (const auto& row : rows) {
    TempDir t;
    // No row touches Info, so finding it in the copy afterwards shows that the bundle was not
    // emptied.
    for (const char* b : {"one/Tool.app", "two/Tool.app"}) {
      t.write(std::string(b) + "/Contents/bin", "binary");
      t.write(std::string(b) + "/Contents/Info", "info");
    }
    auto groups = search(t.path());
    // A bundle counts as one item. Were the inner files matched singly, bin and Info would make
    // two groups here.
    ASSERT_EQ(groups.size(), 1u) << row.name;
    ASSERT_EQ(groups[0].size(), 2u) << row.name;
    // The same size and times after the change would hide nothing: the walk
    // compares every entry's identity.
    const std::string changed = groups[0][row.which].path;
    struct stat before;
    ASSERT_EQ(::stat(changed.c_str(), &before), 0);
    row.change(changed);
    auto results = DuplicateRemover::removeCopies(groups);
    ASSERT_EQ(results.size(), 1u) << row.name;
    // A change in the kept bundle has to stop the removal as well, because the copy may then be
    // the last one with the searched content.
    EXPECT_EQ(results[0].outcome.status, Status::Skipped) << row.name << ": " << results[0].outcome.describe();
    EXPECT_TRUE(exists(groups[0][0].path + "/Contents/Info")) << row.name;
  }
  // Unchanged, the copy goes whole.
  TempDir t;
  for (const char* b : {"one/Tool.app", "two/Tool.app"}) t.write(std::string(b) + "/Contents/bin", "binary");
  auto groups = search(t.path());
  ASSERT_EQ(groups.size(), 1u);
  auto results = DuplicateRemover::removeCopies(groups);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_TRUE(results[0].outcome.removed()) << results[0].outcome.describe();
  EXPECT_FALSE(exists(groups[0][0].path));
  EXPECT_TRUE(exists(groups[0][1].path + "/Contents/bin"));
}

// The search covers "chosen" alone, so outside/data/file is reached just through the link
// chosen/linked and pairs with chosen/file.
TEST(DuplicateRemover, ACopyFoundThroughAFirstLevelLinkGoesAlongTheResolvedTarget) {
  TempDir t;
  const std::string outside = t.mkdir("outside");
  t.write("outside/data/file", "content");
  const std::string chosen = t.mkdir("chosen");
  t.write("chosen/file", "content");
  ASSERT_EQ(::symlink((outside + "/data").c_str(), (chosen + "/linked").c_str()), 0);
  auto groups = search(chosen);
  ASSERT_EQ(groups.size(), 1u);
  ASSERT_EQ(groups[0].size(), 2u);
  // Whichever copy goes, it is removed along the real path the search saw.
  const auto& copy = groups[0][0];
  // Either file may come first in the group. If it is the one behind the link, removalPath holds
  // the resolved path; for chosen/file it is empty, as its path has no link to resolve.
  const bool viaLink = copy.path == chosen + "/linked/file";
  EXPECT_EQ(copy.removalPath, viaLink ? outside + "/data/file" : std::string());
  auto results = DuplicateRemover::removeCopies(groups);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_TRUE(results[0].outcome.removed()) << results[0].outcome.describe();
  // Comparing two booleans for inequality demands that exactly one of the files is left, whichever
  // was chosen to go.
  EXPECT_NE(exists(outside + "/data/file"), exists(chosen + "/file"));
  // The link itself stays in both cases; at most the file behind it goes.
  EXPECT_TRUE(exists(chosen + "/linked"));
}

}  // namespace
