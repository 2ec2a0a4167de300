// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "util/TextFile.h"

using twinsift::util::firstLine;
using twinsift::util::forEachLine;
using twinsift::util::readTextFile;

TEST(TextFile, LinesAsGetlineSplitsThem) {
  const std::string texts[] = {"", "a", "a\n", "a\nb", "a\n\nb\n", "\n", "\n\n", "a\r\nb", std::string("x\0y\nz", 5)};
  for (const std::string& text : texts) {
    std::vector<std::string> expected, ours;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) expected.push_back(line);
    forEachLine(text, [&](std::string_view line) { ours.emplace_back(line); });
    EXPECT_EQ(ours, expected) << '"' << text << '"';
  }
}

TEST(TextFile, ReadsTheWholeFileOrSaysWhyNot) {
  char dir[] = "/tmp/twinsift-textfile.XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string path = std::string(dir) + "/f";
  std::string bytes(100000, 'x');  // more than one read
  bytes[0] = '1';
  bytes[1] = '\n';
  bytes.back() = '\0';
  FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);

  EXPECT_EQ(readTextFile(path), bytes);
  EXPECT_EQ(firstLine(path), "1");
  errno = 0;
  EXPECT_EQ(readTextFile(path + "-missing"), std::nullopt);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(firstLine(path + "-missing"), "");
  EXPECT_EQ(readTextFile(dir), "");  // opened, nothing read

  ::unlink(path.c_str());
  ::rmdir(dir);
}
