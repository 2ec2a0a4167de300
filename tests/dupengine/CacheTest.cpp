// SPDX-License-Identifier: GPL-3.0-or-later
// Reading for the search leaves the page cache as it found it: files that
// were not cached are not cached afterwards, cached ones stay cached.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "EngineSupport.h"
#include "support/TestSupport.h"

using namespace twinsift;
using twinsift::test::TempDir;

namespace {

// Pages of the file in the page cache.
size_t residentPages(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY);
  struct stat st;
  ::fstat(fd, &st);
  size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  size_t pages = (static_cast<size_t>(st.st_size) + page - 1) / page;
  void* map = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_SHARED, fd, 0);
  std::vector<unsigned char> vec(pages);
  ::mincore(map, static_cast<size_t>(st.st_size), vec.data());
  ::munmap(map, static_cast<size_t>(st.st_size));
  ::close(fd);
  size_t n = 0;
  for (unsigned char v : vec) n += v & 1;
  return n;
}

void evict(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY);
  ::fdatasync(fd);
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  ::close(fd);
}

void warm(const std::string& path) { test::readFile(path); }

// Resident pages of [from, to) pages.
size_t residentIn(const std::string& path, size_t from, size_t to) {
  int fd = ::open(path.c_str(), O_RDONLY);
  size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  void* map = ::mmap(nullptr, (to - from) * page, PROT_READ, MAP_SHARED, fd, static_cast<off_t>(from * page));
  std::vector<unsigned char> vec(to - from);
  ::mincore(map, (to - from) * page, vec.data());
  ::munmap(map, (to - from) * page);
  ::close(fd);
  size_t n = 0;
  for (unsigned char v : vec) n += v & 1;
  return n;
}

// What "not cached afterwards" can mean: the kernel reads ahead and caches in
// folios of several pages, and drops a folio only when the whole of it lies
// in the range given up; a folio still being filled when the file is closed
// cannot be dropped at all. So a few folios at the edges of what was read
// may stay: at most a small share of the pages, never the file.
size_t fewOf(size_t pages) { return pages / 4; }
// And "stays cached": the pages the kernel itself reclaims meanwhile aside.
size_t mostOf(size_t pages) { return pages - pages / 64; }

}  // namespace

TEST(Cache, ColdStaysColdWarmStaysWarm) {
  TempDir dir;
  std::string body(20u << 20, '\0');  // several windows of reading, past the read-ahead
  for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 7 / 3);
  std::string coldA = dir.write("cold/a", body), coldB = dir.write("cold/b", body);
  std::string warmA = dir.write("warm/a", body + "w"), warmB = dir.write("warm/b", body + "w");
  for (const auto& p : {coldA, coldB, warmA, warmB}) evict(p);
  if (residentPages(coldA) != 0) GTEST_SKIP() << "this file system keeps pages after POSIX_FADV_DONTNEED";
  warm(warmA);
  warm(warmB);
  const size_t all = residentPages(warmA);
  ASSERT_GT(all, 0u);

  EXPECT_EQ(test::engineGroups(dir.path()).size(), 2u);
  EXPECT_LE(residentPages(coldA), fewOf(all) / 4);
  EXPECT_LE(residentPages(coldB), fewOf(all) / 4);
  EXPECT_GE(residentPages(warmA), mostOf(all));
  EXPECT_GE(residentPages(warmB), mostOf(all));
}

// a: only the first half cached; b: only the second half. The cached parts
// stay, the rest goes again.
TEST(Cache, PartlyCachedFilesKeepTheirCachedPart) {
  TempDir dir;
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  std::string body(12u << 20, '\0');
  for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 13 / 5);
  std::string a = dir.write("a", body), b = dir.write("b", body);
  const size_t pages = body.size() / page, half = pages / 2;
  for (const auto& p : {a, b}) {
    evict(p);
    int fd = ::open(p.c_str(), O_RDONLY);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);  // no read-ahead into the other half
    std::vector<char> buf(body.size() / 2);
    off_t at = p == a ? 0 : static_cast<off_t>(buf.size());
    ASSERT_EQ(::pread(fd, buf.data(), buf.size(), at), static_cast<ssize_t>(buf.size()));
    ::close(fd);
  }
  if (residentIn(a, half, pages) != 0 || residentIn(b, 0, half) != 0)
    GTEST_SKIP() << "read-ahead or the file system cached the other half";

  EXPECT_EQ(test::engineGroups(dir.path()).size(), 1u);
  EXPECT_GE(residentIn(a, 0, half), mostOf(half));
  EXPECT_LE(residentIn(a, half, pages), fewOf(pages - half));
  EXPECT_LE(residentIn(b, 0, half), fewOf(half));
  EXPECT_GE(residentIn(b, half, pages), mostOf(pages - half));
}

// Small files, whose heads are read whole: the copies and the same-head files
// read on by the content stage, the files of another head, a file of a size
// of its own, all cold, are not cached afterwards; a warm pair stays cached.
TEST(Cache, SmallColdFilesAreNotKept) {
  TempDir dir;
  auto bytes = [](size_t size, int seed) {
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 7 + static_cast<size_t>(seed) * 131) % 251);
    return s;
  };
  std::string tail = bytes(20u << 10, 1);
  tail.back() ^= 1;
  const std::vector<std::pair<std::string, std::string>> cold = {
      {"copy/a", bytes(40u << 10, 1)},   {"copy/b", bytes(40u << 10, 1)},     // one group
      {"tail/a", bytes(20u << 10, 1)},   {"tail/b", tail},                    // the same head
      {"head/a", bytes(8u << 10, 2)},    {"head/b", bytes(8u << 10, 3)},      // other heads
      {"alone", bytes(30u << 10, 4)},    {"page/a", bytes(3000, 5)},          // one page,
      {"page/b", bytes(3000, 5)},                                            // a group
  };
  std::vector<std::string> paths;
  for (const auto& [name, body] : cold) paths.push_back(dir.write(name, body));
  // Enough of them that the later ones are read as the reads wait for the disk.
  for (int k = 0; k < 24; ++k) paths.push_back(dir.write("many/" + std::to_string(k), bytes(12u << 10, 10 + k)));
  paths.push_back(dir.write("many/copy", bytes(12u << 10, 10)));
  std::string warmA = dir.write("warm/a", bytes(16u << 10, 6)), warmB = dir.write("warm/b", bytes(16u << 10, 6));
  for (const auto& p : paths) evict(p);
  evict(warmA);
  evict(warmB);
  if (residentPages(paths[0]) != 0) GTEST_SKIP() << "this file system keeps pages after POSIX_FADV_DONTNEED";
  warm(warmA);
  warm(warmB);
  const size_t all = residentPages(warmA);
  ASSERT_GT(all, 0u);

  EXPECT_EQ(test::engineGroups(dir.path()).size(), 4u);
  // A page of one still being filled when it was given up may stay (see
  // fewOf); files left cached for a content stage that never came would
  // leave most of their pages.
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  size_t pages = 0, resident = 0;
  for (const auto& p : paths) {
    struct stat st;
    ASSERT_EQ(::stat(p.c_str(), &st), 0);
    pages += (static_cast<size_t>(st.st_size) + page - 1) / page;
    resident += residentPages(p);
  }
  EXPECT_LE(resident, fewOf(pages));
  EXPECT_EQ(residentPages(warmA), all);
  EXPECT_EQ(residentPages(warmB), all);
}
