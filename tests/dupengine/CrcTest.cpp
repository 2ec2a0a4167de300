// SPDX-License-Identifier: GPL-3.0-or-later
// CRC-64: the class methods against a plain table-driven CRC, the check value,
// chunked updates, and whole-file CRCs over sizes around the chunk and pass
// boundaries (sparse files, so that 2.5 GiB costs no disk).
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "dupengine/FileReader.h"
#include "dupengine/algorithm.h"
#include "dupengine/crc.h"
#include "support/TestSupport.h"

using namespace twinsift::dup;
using twinsift::test::TempDir;

namespace {

// The CRC as written down: reflected Jones polynomial, table built from
// 0x95AC9329AC4BC9B5, from all ones, no final XOR.
struct TableCrc {
  std::array<uint64_t, 256> table{};
  TableCrc() {
    for (uint64_t i = 0; i < 256; ++i) {
      uint64_t v = i;
      for (int k = 0; k < 8; ++k) v = (v & 1) ? (v >> 1) ^ 0x95AC9329AC4BC9B5ull : v >> 1;
      table[i] = v;
    }
  }
  uint64_t update(uint64_t v, const unsigned char* p, size_t n) const {
    for (size_t i = 0; i < n; ++i) v = table[(v ^ p[i]) & 0xFF] ^ (v >> 8);
    return v;
  }
  // The value after `n` zero bytes, in log(n) steps: each zero byte is a
  // linear map of the 64-bit register; square it instead of running it.
  uint64_t zeros(uint64_t v, uint64_t n) const {
    using M = std::array<uint64_t, 64>;
    auto apply = [](const M& m, uint64_t x) {
      uint64_t r = 0;
      for (int b = 0; b < 64; ++b)
        if (x >> b & 1) r ^= m[b];
      return r;
    };
    M one;
    for (int b = 0; b < 64; ++b) {
      uint64_t x = 1ull << b;
      one[b] = table[x & 0xFF] ^ (x >> 8);
    }
    while (n) {
      if (n & 1) v = apply(one, v);
      M sq;
      for (int b = 0; b < 64; ++b) sq[b] = apply(one, one[b]);
      one = sq;
      n >>= 1;
    }
    return v;
  }
};
const TableCrc ref;

std::vector<unsigned char> randomBytes(size_t n, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::vector<unsigned char> v(n);
  for (size_t i = 0; i < n; i += 8) {
    uint64_t r = rng();
    std::memcpy(v.data() + i, &r, std::min<size_t>(8, n - i));
  }
  return v;
}

}  // namespace

TEST(Crc, CheckValuesAndEdges) {
  const char* digits = "123456789";
  EXPECT_EQ(ref.update(crc::kStart, reinterpret_cast<const unsigned char*>(digits), 9), 0xCAA717168609F281ull);
  EXPECT_EQ(crc::crc64(digits, 9), 0xCAA717168609F281ull);
  EXPECT_EQ(crc::crc64("", 0), 0xFFFFFFFFFFFFFFFFull);
  EXPECT_EQ(crc::crc64(nullptr, 5), 0u);
  EXPECT_EQ(crc::crc64Buffer(nullptr, 5, true, 7), 0u);
  EXPECT_EQ(crc::crc64Buffer("x", 0, false, 1234), 1234u);
  EXPECT_EQ(crc::crc64Buffer("x", 0, true, 1234), crc::kStart);
  EXPECT_EQ(ref.table[128], 0x95AC9329AC4BC9B5ull);
}

TEST(Crc, MatchesTableOnRandomBuffersInAnyChunking) {
  for (size_t n : {1u, 7u, 8u, 15u, 16u, 63u, 64u, 255u, 1024u, 4097u, 65536u + 13}) {
    auto data = randomBytes(n, static_cast<unsigned>(n));
    uint64_t expected = ref.update(crc::kStart, data.data(), n);
    EXPECT_EQ(crc::crc64(data.data(), static_cast<uint32_t>(n)), expected) << n;
    for (size_t step : {1u, 3u, 1000u, 4096u}) {
      uint64_t v = 0;
      bool head = true;
      for (size_t off = 0; off < n; off += step) {
        size_t len = std::min(step, n - off);
        v = crc::crc64Buffer(data.data() + off, static_cast<uint32_t>(len), head, v);
        head = false;
      }
      EXPECT_EQ(v, expected) << n << " in steps of " << step;
    }
  }
  EXPECT_EQ(ref.zeros(crc::kStart, 3000), ref.update(crc::kStart, std::vector<unsigned char>(3000).data(), 3000));
}

// Whole-file CRCs: 4 MiB chunks, a fresh descriptor every 1 GiB, equal to the
// CRC of the same bytes as one buffer. The files are sparse with data at the
// start, around the 1 GiB pass boundary and at the end.
TEST(Crc, WholeFileEqualsOneBuffer) {
  TempDir dir;
  const uint64_t MiB = 1ull << 20, GiB = 1ull << 30;
  algorithm matcher;
  for (uint64_t size : std::initializer_list<uint64_t>{0, 1, 1023, 1024, 1025, 4 * MiB - 1, 4 * MiB, 4 * MiB + 1, 12 * MiB, GiB,
                        GiB * 5 / 2}) {
    std::string path = dir / ("f" + std::to_string(size));
    int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
    // (offset, bytes) pieces in ascending order, inside the file.
    std::vector<std::pair<uint64_t, std::vector<unsigned char>>> pieces;
    auto put = [&](uint64_t at, size_t len) {
      if (at >= size || (!pieces.empty() && at < pieces.back().first + pieces.back().second.size())) return;
      len = static_cast<size_t>(std::min<uint64_t>(len, size - at));
      pieces.emplace_back(at, randomBytes(len, static_cast<unsigned>(at + size)));
      ASSERT_EQ(::pwrite(fd, pieces.back().second.data(), len, static_cast<off_t>(at)), static_cast<ssize_t>(len));
    };
    put(0, 1500);
    if (size > GiB) put(GiB - 100, 200);
    if (size > 3000) put(size - 100, 100);
    ::close(fd);

    uint64_t expected = crc::kStart, at = 0;
    for (auto& [off, bytes] : pieces) {
      expected = ref.update(ref.zeros(expected, off - at), bytes.data(), bytes.size());
      at = off + bytes.size();
    }
    expected = ref.zeros(expected, size - at);

    fileAttrbItem item;
    item.filePathName = path;
    item.fileSize = size;
    if (size == 0) {
      EXPECT_FALSE(matcher.getMD5(item));  // an empty file gets no CRC
      EXPECT_EQ(item.md5, 0u);
    } else {
      ASSERT_TRUE(matcher.getMD5(item)) << size;
      EXPECT_EQ(item.md5, expected) << size;
    }
    ASSERT_TRUE(matcher.getMD5_1K(item));
    uint64_t head = size ? ref.update(crc::kStart, pieces[0].second.data(), std::min<size_t>(1024, size)) : crc::kStart;
    EXPECT_EQ(item.md5_1k, head) << size;
    ::unlink(path.c_str());
  }
}

TEST(Crc, ReadFailingPartWayGivesNoCrc) {
  TempDir dir;
  auto data = randomBytes(9u << 20, 1);
  std::string path = dir.write("f", std::string(data.begin(), data.end()));
  algorithm matcher;
  fileAttrbItem item;
  item.filePathName = path;
  FileReader::failReadsAtOffsetForTesting(5u << 20);
  EXPECT_FALSE(matcher.getMD5(item));
  FileReader::failReadsAtOffsetForTesting(-1);
  EXPECT_EQ(item.md5, 0u);
  EXPECT_TRUE(matcher.getMD5(item));
  EXPECT_EQ(item.md5, crc::crc64(data.data(), static_cast<uint32_t>(data.size())));
}

TEST(Crc, UnopenableFileGetsNoCrcAndALogLine) {
  twinsift::test::LogCapture log;
  algorithm matcher;
  fileAttrbItem item;
  item.filePathName = "/nonexistent/twinsift/x";
  EXPECT_FALSE(matcher.getMD5_1K(item));
  EXPECT_FALSE(matcher.getMD5(item));
  EXPECT_EQ(matcher.getFileSize(item.filePathName), 0u);
  EXPECT_TRUE(log.contains("open file:/nonexistent/twinsift/x failed"));
  EXPECT_TRUE(log.contains("open file failed:/nonexistent/twinsift/x"));
}
