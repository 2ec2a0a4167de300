// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>

#include "util/DecimalNumber.h"

using twinsift::util::readDecimal;
using twinsift::util::writeDecimal;

namespace {

// readDecimal against the C++ library's from_chars, which it stands in for:
// the same characters read, the same error, the same bits.
void expectAsFromChars(const std::string& text) {
  double expected = 0.0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), expected);
  const auto r = readDecimal(text);
  EXPECT_EQ(r.end - text.data(), end - text.data()) << '"' << text << '"';
  EXPECT_EQ(static_cast<int>(r.ec), static_cast<int>(ec)) << '"' << text << '"';
  if (ec != std::errc()) return;
  if (std::isnan(expected)) {
    EXPECT_TRUE(std::isnan(r.value)) << '"' << text << '"';
    EXPECT_EQ(std::signbit(r.value), std::signbit(expected)) << '"' << text << '"';
  } else {
    EXPECT_EQ(std::memcmp(&r.value, &expected, sizeof expected), 0)
        << '"' << text << "\": " << r.value << " vs " << expected;
  }
}

const char* const kCases[] = {
    "0", "-0", "12.5", "-3", ".5", "-.5", "5.", "5.e3", "1e5", "1E+5", "1e-5", "1e", "1e+", "1ex", "2.5 MB",
    "0x10", "0X1p3", "1,5", "+1", " 1", "", "-", ".", "-.", ".e5", "e5", "abc",
    "1e400", "-1e400", "1e-400", "-1e-400", "0e-400", "0.0000e999", "1e-310", "4.9e-324", "2.4e-324",
    "2.5e-324", "1.7976931348623157e308", "1.7976931348623159e308", "179769313486231580793728971405303415"
    "079934132710037826936173778980444968292764750946649017977587207096330286416692887910946555547851940402"
    "630657488671505820681908902000708383676273854845817711531764475730270069855571366959622842914819860834"
    "936475292719074168444365510704342711559699508093042972882965764536300",
    "0.1000000000000000055511151231257827021181583404541015625000000000000000000000000000000000000000001",
    "123456789012345678901234567890", "00000000000000000000000000000000000000000000000000000000000000000000001",
    "9007199254740993", "inf", "-INF", "Infinity", "infin", "nan", "-nan", "NaN(123_ab)", "nan(", "nan(x",
    "nan()", "i", "n",
};

// writeDecimal against to_chars with a precision, in both forms.
void expectAsToChars(double value) {
  for (int precision : {0, 1, 2, 6, 17, 30}) {
    for (auto [conversion, format] : {std::pair{'f', std::chars_format::fixed}, {'g', std::chars_format::general}}) {
      char expected[400];
      const auto [end, ec] = std::to_chars(expected, expected + sizeof expected, value, format, precision);
      ASSERT_EQ(ec, std::errc());
      char buf[400];
      char* ours = writeDecimal(buf, buf + sizeof buf, value, conversion, precision);
      EXPECT_EQ(std::string(buf, ours), std::string(expected, end)) << value << ' ' << conversion << precision;
    }
  }
}

const double kValues[] = {0.0, -0.0, 0.005, 0.125, 0.375, 1.5, 2.5, -2.5, 999.995, 1e15, 1e22, 1.8446744073709552e19,
                          1e-7, 5e-324, 1.7976931348623157e308 / 1e200, 123456.789};

}  // namespace

TEST(DecimalNumber, ReadsAsFromChars) {
  for (const char* text : kCases) expectAsFromChars(text);
}

TEST(DecimalNumber, WritesAsToChars) {
  for (double v : kValues) expectAsToChars(v);
  // No room: nothing written, as to_chars.
  char small[4];
  EXPECT_EQ(writeDecimal(small, small + sizeof small, 12345.0, 'f', 0), small);
}

TEST(DecimalNumber, IgnoresTheLocale) {
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  std::string saved = old ? old : "C";
  for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE.utf8"}) {
    if (std::setlocale(LC_NUMERIC, name)) {
      for (const char* text : kCases) expectAsFromChars(text);
      for (double v : kValues) expectAsToChars(v);
      break;
    }
  }
  std::setlocale(LC_NUMERIC, saved.c_str());
}
