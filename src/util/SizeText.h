// SPDX-License-Identifier: GPL-3.0-or-later
// Locale-independent fixed-point text of a number, as printf("%.*f") gives it
// in the C locale. Shared by the size formatters.
#pragma once

#include <string>
#include <string_view>

namespace twinsift::util {

// `value` with `decimals` decimals, a blank, then `unit`.
std::string sizeText(double value, int decimals, std::string_view unit);

}  // namespace twinsift::util
