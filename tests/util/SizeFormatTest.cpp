// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>

#include "util/PublicUtilities.h"
#include "util/SizeText.h"
#include "util/UtilityFunction.h"

using twinsift::util::PublicUtilities;
using twinsift::util::UtilityFunction;

namespace {
// Checks the texts made from byte counts and the reading of such texts back into counts. The
// tables run row by row through one function, and a failed row is reported with its input while
// the others still run. Their boundary rows pin one rule: the unit is picked from the integer
// count first, and only then is the quotient rounded to two decimals.
struct Row {
  uint64_t bytes;
  const char* text;
};
constexpr uint64_t kTera = 1000000000000ULL;
}  // namespace

// There is no plain byte form here and no unit above GB. 999999 is below the MB limit, so its
// 999.999 rounds up to "1000.00 KB" instead of moving to the next unit.
TEST(SizeFormat, ConvertVolSpaceDecimalSinglePrecision) {
  const Row rows[] = {
      {0, "0.00 KB"},
      {1, "0.00 KB"},
      {5, "0.00 KB"},  // 0.005f lies just below 0.005
      {999, "1.00 KB"},
      {1000, "1.00 KB"},
      {999999, "1000.00 KB"},
      {1000000, "1.00 MB"},
      {1500000, "1.50 MB"},
      {999999999, "1000.00 MB"},
      {1000000000, "1.00 GB"},
      {kTera, "1000.00 GB"},
      // 2^64 - 1 becomes 2^64 as a float, divided in single precision.
      {UINT64_MAX, "18446743552.00 GB"},
  };
  for (const auto& r : rows) EXPECT_EQ(UtilityFunction::convertVolSpace(r.bytes), r.text) << r.bytes;
}

// The divisors are powers of 1024 under the same unit names: 1048575 / 1024 is 1023.999, printed
// as 1024.00 because the count is one short of the MB limit.
TEST(SizeFormat, CovertCleanMemoryBinary) {
  const Row rows[] = {
      {0, "0.00 KB"},
      {512, "0.50 KB"},
      {1023, "1.00 KB"},
      {1024, "1.00 KB"},
      {1048575, "1024.00 KB"},
      {1048576, "1.00 MB"},
      {1073741823, "1024.00 MB"},  // rounds to 2^30 as a float
      {1073741824, "1.00 GB"},
      {17179869184ULL, "16.00 GB"},
  };
  for (const auto& r : rows) EXPECT_EQ(UtilityFunction::covertCleanMemory(r.bytes), r.text) << r.bytes;
}

TEST(SizeFormat, ByteToSizeWithByteUpToTerabytes) {
  const Row rows[] = {
      {0, "0 byte"},
      {512, "512 byte"},
      {999, "999 byte"},
      {1000, "1.00 KB"},
      {999994, "999.99 KB"},
      {999999, "1000.00 KB"},
      {1000000, "1.00 MB"},
      {999999999, "1000.00 MB"},
      {1000000000, "1.00 GB"},
      {kTera - 1, "1000.00 GB"},
      {kTera, "1.00 TB"},
      {2500000000000ULL, "2.50 TB"},
      {UINT64_MAX, "18446744.00 TB"},  // the single-precision quotient
  };
  for (const auto& r : rows) EXPECT_EQ(PublicUtilities::byteToSizeWithByte(r.bytes), r.text) << r.bytes;
}

TEST(SizeFormat, RoundsLikePrintfAndIgnoresTheNumericLocale) {
  // Ties of exact binary values go to even, as printf does.
  const double values[] = {0.125, 0.375, 2.5, 0.005, 1.005, 999.995, 1e-7, 123456.785};
  for (double v : values) {
    for (int decimals : {0, 2}) {
      char expected[64];
      std::snprintf(expected, sizeof expected, "%.*f KB", decimals, v);
      EXPECT_EQ(twinsift::util::sizeText(v, decimals, "KB"), expected) << v;
    }
  }
  // The application runs with the user's locale; a comma locale must not
  // change the texts that are parsed back.
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  // A later setlocale call may overwrite the string it returned, so the name is copied before the
  // locale changes.
  std::string saved = old ? old : "C";
  for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE.utf8"}) {
    if (std::setlocale(LC_NUMERIC, name)) {
      EXPECT_EQ(UtilityFunction::convertVolSpace(1500000), "1.50 MB");
      EXPECT_EQ(UtilityFunction::getVolSpaceFromString("1.50 MB"), 1500000u);
      break;
    }
  }
  std::setlocale(LC_NUMERIC, saved.c_str());
}

// Unreadable or negative numbers and unknown units give 0, which a caller cannot tell from a real
// zero; units are case-sensitive. Results too large for 64 bits stop at UINT64_MAX instead of
// wrapping.
TEST(SizeFormat, GetVolSpaceFromString) {
  const struct {
    const char* text;
    uint64_t bytes;
  } rows[] = {
      {"12.5 MB", 12500000},
      {"1.50 GB", 1500000000},
      {"0.00 KB", 0},
      {"1000.00 KB", 1000000},
      {"2 TB", 1999999991808ULL},  // 2 x 999,999,995,904
      {"1.00 TB", 999999995904ULL},
      {"   3 KB", 3000},
      {"+4 KB", 4000},
      {"3KB", 3000},
      {"1e3 KB", 1000000},
      {"5 PB", 0},
      {"5 kb", 0},
      {"abc KB", 0},
      {"inf KB", 0},
      {"nan GB", 0},
      {"0x10 KB", 0},
      {"KB", 0},
      {"B", 0},
      {"", 0},
      {"-5 KB", 0},
      {"1e30 TB", UINT64_MAX},
      {"1e400 KB", UINT64_MAX},
      {"1e-400 KB", 0},
      {"18446744073.71 GB", UINT64_MAX},   // rounds to 2^64 in single precision
      {"9223372036.86 GB", 9223372036854775808ULL},  // 2^63
  };
  for (const auto& r : rows) EXPECT_EQ(UtilityFunction::getVolSpaceFromString(r.text), r.bytes) << r.text;
}

TEST(SizeFormat, ParsingTheDecimalTextsGivesTheCountBackUpToTheirRounding) {
  for (uint64_t n : {1234ULL, 999999ULL, 1500000ULL, 73400320ULL, 987654321012ULL}) {
    uint64_t back = UtilityFunction::getVolSpaceFromString(UtilityFunction::convertVolSpace(n));
    // Both are converted before subtracting because the result can be negative: 1234 prints as
    // "1.23 KB" and reads back as 1230.
    double error = static_cast<double>(back) - static_cast<double>(n);
    // Two decimals lose at most 0.005 of a unit, so the bound needs counts of at least one unit; 5
    // would come back as 0. For 1234 the error is 4 and the limit about 6.29.
    EXPECT_LE(std::abs(error), 0.0051 * static_cast<double>(n)) << n;
  }
}
