// SPDX-License-Identifier: GPL-3.0-or-later
#include "util/SizeText.h"

#include <charconv>

namespace twinsift::util {

std::string sizeText(double value, int decimals, std::string_view unit) {
  // to_chars rounds exactly like printf does in the C locale but never
  // follows LC_NUMERIC, which the Qt application sets from the environment.
  char buf[400];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  if (ec != std::errc()) end = buf;
  std::string text;
  text.reserve(static_cast<size_t>(end - buf) + 1 + unit.size());
  text.append(buf, end);
  text.push_back(' ');
  text.append(unit);
  return text;
}

}  // namespace twinsift::util
