// SPDX-License-Identifier: GPL-3.0-or-later
// twinsift-cli dupes: output layouts, names that are not UTF-8, exit status,
// and folders the user may not read.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "cli/DupesCommand.h"
#include "support/TestSupport.h"

using namespace twinsift;
using twinsift::test::TempDir;

namespace {

// Runs the dupes command as a child process on small folder trees and checks its listing, its
// JSON, its messages and its exit status. dupes() builds the command line, with a prefix that
// changes the user when nobody is set, and lines() cuts the listing into entries for counting.
// Each test that searches makes its own temporary folder, so results do not mix. The prefix is
// used only when the tests run as root. The JSON string table calls the library function directly,
// and the relative path test goes through a shell.
test::ProcessResult dupes(const std::vector<std::string>& args, bool nobody = false,
                          const std::vector<std::string>& env = {}) {
  std::vector<std::string> argv;
  if (nobody) argv = test::asNobody();
  argv.push_back(test::cliPath());
  argv.push_back("dupes");
  argv.insert(argv.end(), args.begin(), args.end());
  return test::run(argv, env);
}

// Empty lines are kept, because a blank line separates two groups: "a\nb\n\nc\n" gives "a", "b",
// "" and "c". Empty output gives no entries.
std::vector<std::string> lines(const std::string& out) {
  std::vector<std::string> v;
  size_t pos = 0;
  while (pos < out.size()) {
    size_t nl = out.find('\n', pos);
    v.push_back(out.substr(pos, nl - pos));
    pos = nl + 1;
  }
  return v;
}

}  // namespace

TEST(DupesCommand, PrintsGroupsLikeFdupes) {
  TempDir dir;
  dir.write("a/x", "first");
  dir.write("b/x", "first");
  dir.write("c/y", "second!");
  dir.write("d/y", "second!");
  dir.write("e/z", "single");
  auto r = dupes({dir.path()});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");  // no progress when standard error is not a terminal
  auto l = lines(r.out);
  // Two pairs with one blank line between them and none after the last. It has to be an ASSERT,
  // since the checks below index into the list.
  ASSERT_EQ(l.size(), 5u) << r.out;
  EXPECT_EQ(l[2], "");
  for (size_t i : {0u, 1u, 3u, 4u}) EXPECT_EQ(l[i].rfind(dir.path() + "/", 0), 0u) << l[i];
  // The order of the groups is left open. The last letter is x in one pair and y in the other, so
  // equal letters show that the first two lines belong to one group.
  EXPECT_EQ(l[0].back(), l[1].back());
}

TEST(DupesCommand, NoDuplicatesIsSuccessWithNoOutput) {
  TempDir dir;
  dir.write("a", "1");
  auto r = dupes({dir.path()});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "");
  r = dupes({"--json", dir.path()});
  // JSON output still prints an empty array, so a program reading it always gets a valid document.
  EXPECT_EQ(r.out, "[]\n");
}

TEST(DupesCommand, NamesThatAreNotUtf8) {
  TempDir dir;
  const std::string name = "caf\xe9 \xff.txt";
  dir.write(name, "same bytes");
  dir.write("plain.txt", "same bytes");
  auto r = dupes({"--quiet", dir.path()});
  // The plain listing has to give the name back byte for byte, so that it can be used to open the
  // file.
  EXPECT_NE(r.out.find(dir / name + "\n"), std::string::npos) << r.out;
  r = dupes({"--json", dir.path()});
  EXPECT_NE(r.out.find("caf\\udce9 \\udcff.txt"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"extension\": \"txt\""), std::string::npos);
  // The sum over the group: two files of 10 bytes each.
  EXPECT_NE(r.out.find("\"size\": 20"), std::string::npos);
  EXPECT_NE(r.out.find("\"mtime\": \""), std::string::npos);
}

// Valid sequences pass through unchanged, and an invalid one is escaped byte by byte, so the three
// bytes of an encoded surrogate give three escapes. 0x7f is escaped as well, although JSON does
// not demand it.
TEST(DupesCommand, JsonStrings) {
  struct Row {
    std::string in, out;
  } rows[] = {
      {"plain", "\"plain\""},
      {"quote\" back\\ nl\n tab\t", "\"quote\\\" back\\\\ nl\\n tab\\t\""},
      {"\x01\x7f", "\"\\u0001\\u007f\""},
      {"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", "\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\""},  // valid UTF-8 stays
      {"\xc3", "\"\\udcc3\""},                                                              // cut sequence
      {"\xed\xa0\x80", "\"\\udced\\udca0\\udc80\""},                                        // encoded surrogate
      {"\xc0\xaf", "\"\\udcc0\\udcaf\""},                                                   // overlong
  };
  for (const auto& r : rows) EXPECT_EQ(cli::jsonString(r.in), r.out);
}

TEST(DupesCommand, ExitStatusTwoForBadUse) {
  TempDir dir;
  std::string file = dir.write("f", "x");
  struct Row {
    std::vector<std::string> args;
    const char* message;
  } rows[] = {
      {{}, "missing FOLDER"},
      {{"--frobnicate", dir.path()}, "unknown option --frobnicate"},
      {{"--keep", "biggest", "--remove", dir.path()}, "--keep takes newest, oldest or shortest"},
      {{"--keep", "newest", dir.path()}, "--keep goes with --remove"},
      {{dir.path(), "--exclude"}, "--exclude needs a value"},
      {{dir / "missing"}, "No such file or directory"},
      {{file}, "Not a directory"},
  };
  for (const auto& row : rows) {
    auto r = dupes(row.args);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find(row.message), std::string::npos) << r.err;
    // Exactly one newline: the message stands alone, with no usage text after it.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1);
  }
  EXPECT_EQ(dupes({"--help"}).exitCode, 0);
}

TEST(DupesCommand, SeveralFoldersExclusionsAndReferencesInJson) {
  TempDir dir;
  dir.write("one/a", "same");
  dir.write("one/cache/b", "same");
  dir.write("two/c", "same");
  dir.write("two/d.tmp", "same");
  dir.write("orig/e", "same");
  // Both spellings of --exclude are used, with a separate value and with "=". The folder one/cache
  // is also named as a place to search, and its file must still not appear.
  auto r = dupes({"--json", "--exclude", "cache", "--exclude=*.tmp", "--reference", dir / "orig", dir / "one",
                  dir / "two", dir / "one/cache"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  for (const char* p : {"one/a", "two/c", "orig/e"}) EXPECT_NE(r.out.find(dir / p), std::string::npos) << p;
  for (const char* p : {"one/cache/b", "two/d.tmp"}) EXPECT_EQ(r.out.find(dir / p), std::string::npos) << r.out;
  // Only the reference copy says so.
  const size_t e = r.out.find(dir / "orig/e");
  ASSERT_NE(e, std::string::npos);
  // The text is cut from the path to the next closing brace, so a mark on another copy cannot
  // satisfy the check.
  EXPECT_NE(r.out.substr(e, r.out.find('}', e) - e).find("\"reference\": true"), std::string::npos) << r.out;
  size_t refs = 0;
  // Stepping one past each match lets the next search find a later one; the loop ends when find
  // returns npos.
  for (size_t at = 0; (at = r.out.find("\"reference\": true", at)) != std::string::npos; ++at) ++refs;
  EXPECT_EQ(refs, 1u);
}

TEST(DupesCommand, RelativeFolderAndDotComponents) {
  TempDir dir;
  dir.write("w/a", "dup");
  dir.write("w/b", "dup");
  // The shell sets the working directory that the relative path starts from. The path leaves w and
  // enters it again, and each file must still be listed just once.
  auto r = test::run({"sh", "-c", "cd '" + dir.path() + "' && '" + test::cliPath() + "' dupes ./w/../w/."});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(lines(r.out).size(), 2u) << r.out;
}

// As a user without rights: an unreadable chosen folder is an error; an
// unreadable folder inside is left out and the search goes on.
TEST(DupesCommand, UnreadableFolders) {
  if (!test::isRoot()) GTEST_SKIP() << "needs root to drop privileges";
  TempDir dir;
  ::chmod(dir.path().c_str(), 0755);
  dir.write("open/a", "visible pair");
  dir.write("open/b", "visible pair");
  // Same content as the open pair, so reading this folder would make that group three lines long.
  // The two files below would add a blank line and a second pair, six lines in all instead of two.
  dir.write("closed/c", "visible pair");
  dir.write("closed/d", "hidden pair!");
  dir.write("closed/e", "hidden pair!");
  ::chmod((dir / "closed").c_str(), 0700);
  auto r = dupes({dir.path()}, true);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(lines(r.out).size(), 2u) << r.out;
  EXPECT_EQ(r.out.find("closed"), std::string::npos);
  // The same folder, now chosen by name: there is nothing else to search, so the run fails instead
  // of leaving it out.
  r = dupes({dir / "closed"}, true);
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("Permission denied"), std::string::npos) << r.err;
}

// A candidate that cannot be read joins no group, and the search logs it as
// the head CRC's "open file:PATH failed" (read as nobody when we are root,
// who reads everything).
TEST(DupesCommand, AnUnreadableFileIsLoggedAndLeftOut) {
  TempDir dir;
  ::chmod(dir.path().c_str(), 0755);
  dir.write("a", "same bytes");
  dir.write("b", "same bytes");
  const std::string locked = dir.write("c", "same bytes");
  // Mode 0 keeps out the owner but not root, which is why the run below changes to nobody only
  // when the tests are root. The file has the same size as the others, so size alone cannot rule
  // it out.
  ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
  auto r = dupes({dir.path()}, test::isRoot(), {"TWINSIFT_LOG_STDERR=1"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  auto found = lines(r.out);
  // The order inside a group is not part of this check, so the lines are sorted before they are
  // compared.
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{dir / "a", dir / "b"})) << r.out;
  EXPECT_NE(r.err.find("open file:" + locked + " failed"), std::string::npos) << r.err;
}
