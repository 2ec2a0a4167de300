// SPDX-License-Identifier: GPL-3.0-or-later
#include "util/SizeText.h"

#include "util/DecimalNumber.h"

namespace twinsift::util {

std::string sizeText(double value, int decimals, std::string_view unit) {
  // As printf rounds in the C locale, never following LC_NUMERIC, which the
  // Qt application sets from the environment.
  char buf[400];
  char* end = writeDecimal(buf, buf + sizeof buf, value, 'f', decimals);
  std::string text;
  text.reserve(static_cast<size_t>(end - buf) + 1 + unit.size());
  text.append(buf, end);
  text.push_back(' ');
  text.append(unit);
  return text;
}

}  // namespace twinsift::util
