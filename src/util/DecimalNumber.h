// SPDX-License-Identifier: GPL-3.0-or-later
// Doubles read from and written to text in the C locale's form, as the C++
// library's std::from_chars and std::to_chars do, without their dependency on
// the maths library: those ask for or set the rounding mode, which lives in
// libm, and loading libm costs every run of the command-line tool ~340 KiB.
#pragma once

#include <string_view>
#include <system_error>

namespace twinsift::util {

struct DecimalResult {
  double value = 0.0;
  // Past the last character read; text.data() when nothing was read.
  const char* end = nullptr;
  // std::errc() when read; invalid_argument when the text does not begin
  // with a number; result_out_of_range when the number is too large or too
  // small (not zero, but rounding to zero) for a double: value is then 0.
  std::errc ec = std::errc();
};

// The longest beginning of text of the form -?(d+|d+.d*|.d+)([eE][+-]?d+)?,
// or "inf", "infinity", "nan", "nan(chars)" (any case, after an optional '-').
// No leading blanks, no '+', no hexadecimal ("0x10" reads 0, ending at 'x').
// Correctly rounded, whatever the locale.
DecimalResult readDecimal(std::string_view text);

// printf("%.*f") (conversion 'f') or printf("%.*g") ('g') of value as the C
// locale writes it, whatever LC_NUMERIC says: std::to_chars with
// chars_format::fixed or general and that precision. Returns the end of the
// text written at first, or first when it does not fit with a terminating
// '\0' after it (also written).
char* writeDecimal(char* first, char* last, double value, char conversion, int precision);

}  // namespace twinsift::util
