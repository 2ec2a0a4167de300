// SPDX-License-Identifier: GPL-3.0-or-later
#include "util/DecimalNumber.h"

#include <locale.h>
#include <stdio.h>
#include <stdlib.h>

#include <limits>
#include <string>

namespace twinsift::util {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether text at i begins with word (lower case), in any case.
bool startsWithWord(std::string_view text, size_t i, std::string_view word) {
  if (text.size() - i < word.size()) return false;
  for (size_t k = 0; k < word.size(); ++k)
    if (lower(text[i + k]) != word[k]) return false;
  return true;
}

locale_t cLocale() {
  // glibc answers "C" with its built-in locale object: nothing to free.
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c;
}

}  // namespace

DecimalResult readDecimal(std::string_view text) {
  DecimalResult r;
  r.end = text.data();
  size_t i = 0;
  const bool negative = i < text.size() && text[i] == '-';
  if (negative) ++i;
  const double sign = negative ? -1.0 : 1.0;

  if (startsWithWord(text, i, "inf")) {
    i += startsWithWord(text, i, "infinity") ? 8 : 3;
    r.value = sign * std::numeric_limits<double>::infinity();
    r.end = text.data() + i;
    return r;
  }
  if (startsWithWord(text, i, "nan")) {
    i += 3;
    if (i < text.size() && text[i] == '(') {
      size_t k = i + 1;
      while (k < text.size() && (isDigit(text[k]) || text[k] == '_' || (lower(text[k]) >= 'a' && lower(text[k]) <= 'z')))
        ++k;
      if (k < text.size() && text[k] == ')') i = k + 1;
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    r.value = negative ? -nan : nan;
    r.end = text.data() + i;
    return r;
  }

  // The decimal form; whether a digit other than 0 was seen tells a number
  // that rounds to zero (out of range) from a zero.
  bool nonZero = false;
  size_t digits = 0;
  for (; i < text.size() && isDigit(text[i]); ++i, ++digits) nonZero |= text[i] != '0';
  if (i < text.size() && text[i] == '.') {
    ++i;
    for (; i < text.size() && isDigit(text[i]); ++i, ++digits) nonZero |= text[i] != '0';
  }
  if (digits == 0) {
    r.ec = std::errc::invalid_argument;
    return r;
  }
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    size_t k = i + 1;
    if (k < text.size() && (text[k] == '+' || text[k] == '-')) ++k;
    if (k < text.size() && isDigit(text[k])) {
      while (k < text.size() && isDigit(text[k])) ++k;
      i = k;
    }
  }

  // strtod wants a terminated string; the span holds only what was checked
  // above, so it reads all of it and nothing else.
  char small[64];
  std::string large;
  const char* copy;
  if (i < sizeof small) {
    text.copy(small, i);
    small[i] = '\0';
    copy = small;
  } else {
    large.assign(text.data(), i);
    copy = large.c_str();
  }
  const double value = strtod_l(copy, nullptr, cLocale());
  r.end = text.data() + i;
  if (value == std::numeric_limits<double>::infinity() || value == -std::numeric_limits<double>::infinity() ||
      (value == 0.0 && nonZero)) {
    r.ec = std::errc::result_out_of_range;
    return r;
  }
  r.value = value;
  return r;
}

char* writeDecimal(char* first, char* last, double value, char conversion, int precision) {
  // The thread's locale for this call alone: the global one may have a
  // decimal comma (the Qt application sets it from the environment).
  const locale_t before = uselocale(cLocale());
  const size_t room = static_cast<size_t>(last - first);
  const int n = snprintf(first, room, conversion == 'f' ? "%.*f" : "%.*g", precision, value);
  uselocale(before);
  if (n < 0 || static_cast<size_t>(n) >= room) return first;
  return first + n;
}

}  // namespace twinsift::util
