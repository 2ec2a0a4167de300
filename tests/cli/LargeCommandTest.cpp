// SPDX-License-Identifier: GPL-3.0-or-later
// twinsift-cli large: output, options, exit statuses, unreadable folders.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "BuildConfig.h"
#include "support/TestSupport.h"

using twinsift::test::TempDir;

namespace {
// Runs the command-line program as a child process on a small temporary tree and checks its exit
// status, standard output and standard error. The helper puts the program and its subcommand ahead
// of each test's arguments, after a prefix that drops privileges when that is asked for. The
// fixture writes files of fixed sizes before each test, so the expected totals are exact, and a
// test that adds files or takes permissions away changes only its own tree.
twinsift::test::ProcessResult large(const std::vector<std::string>& args, bool asNobody = false) {
  std::vector<std::string> argv = asNobody ? twinsift::test::asNobody() : std::vector<std::string>{};
  argv.push_back(twinsift::test::cliPath());
  argv.push_back("large");
  argv.insert(argv.end(), args.begin(), args.end());
  return twinsift::test::run(argv);
}

// The sizes add up to the figures the tests expect: 1500 + 700 = 2200 for big, and with 999 and 3
// the whole tree is 3202 bytes.
class LargeCommand : public testing::Test {
 protected:
  void SetUp() override {
    dir.write("big/a", std::string(1500, 'a'));
    dir.write("big/sub/b", std::string(700, 'b'));
    dir.write("small", std::string(999, 's'));
    // The byte 0xE9 at the end of a name is not valid UTF-8, so the text and JSON outputs each
    // have to cope with it.
    dir.write("caf\xe9", std::string(3, 'c'));  // a Latin-1 name
  }
  TempDir dir;
};

TEST_F(LargeCommand, PrintsTheTreeLargestFirstToTheDepth) {
  struct Case {
    std::vector<std::string> options;
    std::string expected;
  };
  // Units step by 1000, not 1024: 3202 bytes print as 3.20 KB, while 999 is still shown in bytes.
  const std::string total = "     3.20 KB  " + dir.path() + "\n";
  // Without options only the direct children are listed. With a depth of 2 and a top of 1, each
  // folder keeps just its largest entry, so small and big/sub both drop out.
  for (const Case& c : {
           Case{{}, total + "     2.20 KB  big/\n    999 byte  small\n      3 byte  caf\xe9\n"},
           Case{{"--depth", "2", "--top", "1"}, total + "     2.20 KB  big/\n     1.50 KB    a\n"},
           Case{{"--depth", "0"}, total},
       }) {
    auto args = c.options;
    args.push_back(dir.path());
    const auto r = large(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, c.expected);
    EXPECT_EQ(r.err, "");  // no progress when standard error is no terminal
  }
}

TEST_F(LargeCommand, JsonHasExactBytesAndKeepsOddNames) {
  const auto r = large({"--json", "--depth", "3", dir.path()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("\"size\":3202,\"directory\":true"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("{\"name\":\"big\",\"size\":2200,\"directory\":true,\"children\":[{\"name\":\"a\",\"size\":1500,"
                       "\"directory\":false},{\"name\":\"sub\",\"size\":700,\"directory\":true,\"children\":["
                       "{\"name\":\"b\",\"size\":700,\"directory\":false}]}]}"),
            std::string::npos)
      << r.out;
  // A byte that is not UTF-8 is written as the lone surrogate 0xDC00 plus the byte, here 0xDCE9,
  // so the name can be recovered.
  EXPECT_NE(r.out.find("{\"name\":\"caf\\udce9\",\"size\":3,\"directory\":false}"), std::string::npos) << r.out;
}

TEST_F(LargeCommand, BadArgumentsAndMissingFoldersExitWithTwo) {
  for (const auto& args : std::vector<std::vector<std::string>>{
           {}, {"--depth"}, {"--depth", "-1", dir.path()}, {"--bogus", dir.path()}, {dir / "missing"},
           {dir.path(), dir.path()}}) {
    const auto r = large(args);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.starts_with("twinsift-cli large: ")) << r.err;
    // Exactly one newline means the error is a single line, with no usage text after it.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
}

// A folder that cannot be read counts 0 and has no children; a chosen folder
// that cannot be read is an error. Root reads everything, so the scan then
// runs as nobody.
TEST_F(LargeCommand, UnreadableFolders) {
  const bool root = twinsift::test::isRoot();
  // These 5000 bytes must not be counted: big stays at 2200 below, not 7200.
  dir.write("big/locked/secret", std::string(5000, 'x'));
  // The other user must be able to list and enter the top folder, or the scan would fail there
  // already.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  dir.mkdir("locked-top");
  ASSERT_EQ(::chmod((dir / "big/locked").c_str(), 0), 0);
  ASSERT_EQ(::chmod((dir / "locked-top").c_str(), 0), 0);
  const auto r = large({"--json", "--depth", "3", dir.path()}, root);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("{\"name\":\"locked\",\"size\":0,\"directory\":true,\"children\":[]}"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("{\"name\":\"big\",\"size\":2200,"), std::string::npos) << r.out;
  const auto chosen = large({dir / "locked-top"}, root);
  EXPECT_EQ(chosen.exitCode, 2);
  EXPECT_NE(chosen.err.find("Permission denied"), std::string::npos) << chosen.err;
  ::chmod((dir / "big/locked").c_str(), 0755);
}

}  // namespace

#ifdef TWINSIFT_CLI_TREEMAP
TEST_F(LargeCommand, TreemapWritesAPngOfTheAskedSize) {
  struct Case {
    std::vector<std::string> size;
    uint32_t width, height;
  };
  for (const Case& c : {Case{{}, 1200, 800}, Case{{"--size", "320x200"}, 320, 200}}) {
    const std::string png = dir.path() + "/map.png";  // written after the scan
    std::vector<std::string> args{"--depth", "0", "--treemap", png};
    args.insert(args.end(), c.size.begin(), c.size.end());
    args.push_back(dir.path());
    const auto r = large(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "     3.20 KB  " + dir.path() + "\n");
    const std::string bytes = twinsift::test::readFile(png);
    ::unlink(png.c_str());
    ASSERT_GT(bytes.size(), 24u);
    EXPECT_EQ(bytes.substr(0, 8), "\x89PNG\r\n\x1a\n");
    auto be32 = [&](size_t at) {
      uint32_t v = 0;
      for (size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
      return v;
    };
    EXPECT_EQ(be32(16), c.width);  // IHDR
    EXPECT_EQ(be32(20), c.height);
  }
  for (const std::vector<std::string>& bad : {std::vector<std::string>{"--size", "12x800"},
                                              std::vector<std::string>{"--size", "wide"},
                                              std::vector<std::string>{"--treemap"}}) {
    auto args = bad;
    if (bad.front() == "--size") args.insert(args.begin(), {"--treemap", dir.path() + "/x.png"});
    const auto r = large(args);
    EXPECT_EQ(r.exitCode, 2) << bad.back();
  }
  const auto r = large({"--treemap", dir.path() + "/no/such/folder/map.png", dir.path()});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("cannot write"), std::string::npos) << r.err;
}

// Qt comes with the map painter's module alone: no other run loads it.
TEST_F(LargeCommand, OnlyTheMapLoadsQt) {
  struct Case {
    std::vector<std::string> args;
    bool qt;
  };
  const std::string png = dir.path() + "/map.png";
  for (const Case& c : {Case{{"--version"}, false}, Case{{"large", "--depth", "0", dir.path()}, false},
                        Case{{"dupes", "--quiet", dir.path()}, false},
                        Case{{"large", "--depth", "0", "--treemap", png, dir.path()}, true}}) {
    std::vector<std::string> argv{twinsift::test::cliPath()};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const auto r = twinsift::test::run(argv, {"LD_DEBUG=libs"});
    EXPECT_EQ(r.exitCode, 0) << c.args.back() << r.err.substr(r.err.size() > 2000 ? r.err.size() - 2000 : 0);
    EXPECT_EQ(r.err.find("libQt6") != std::string::npos, c.qt) << c.args.front();
  }
}

// A tool without its module beside it, and none installed: the option fails
// and says where it looked and why.
TEST_F(LargeCommand, TreemapWithoutTheModuleSaysWhy) {
  const std::string installed = std::string(twinsift::build::kModuleDir) + "/twinsift-treemap.so";
  if (twinsift::test::exists(installed)) GTEST_SKIP() << "a module is installed at " << installed;
  TempDir bin;
  const std::string cli = bin / "twinsift-cli";
  const auto copy = twinsift::test::run({"cp", twinsift::test::cliPath(), cli});
  ASSERT_EQ(copy.exitCode, 0) << copy.err;
  const std::string png = dir.path() + "/map.png";
  const auto r = twinsift::test::run({cli, "large", "--depth", "0", "--treemap", png, dir.path()});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.out, "     3.20 KB  " + dir.path() + "\n");  // the tree is still printed
  EXPECT_TRUE(r.err.starts_with("twinsift-cli large: cannot open the map painter " + installed + ": " + installed))
      << r.err;  // dlerror() names the file too
  EXPECT_FALSE(twinsift::test::exists(png));
}
#endif
