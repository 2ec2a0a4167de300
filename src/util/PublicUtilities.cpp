// SPDX-License-Identifier: GPL-3.0-or-later
#include "util/PublicUtilities.h"

#include "util/SizeText.h"

namespace twinsift::util {

// Picks the decimal unit from the integer byte count, before any rounding, and leaves the
// formatting of the scaled quotient to sizeText(). So 999,999 is still a KB figure and reads
// "1000.00 KB", not "1.00 MB".
std::string PublicUtilities::byteToSizeWithByte(uint64_t bytes) {
  const double n = static_cast<double>(bytes);
  auto single = [](double q) { return static_cast<double>(static_cast<float>(q)); };
  if (bytes < 1000) return sizeText(n, 0, "byte");
  if (bytes < 1000000) return sizeText(single(n / 1000.0), 2, "KB");
  if (bytes < 1000000000) return sizeText(single(n / 1e6), 2, "MB");
  // 10^12 / 4096 = 244,140,625: the shift compares without rounding.
  if ((bytes >> 12) <= 244140624) return sizeText(single(n / 1e9), 2, "GB");
  return sizeText(single(n / 1e12), 2, "TB");
}

}  // namespace twinsift::util
