// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>

namespace twinsift::util {

class PublicUtilities {
 public:
  // Decimal units for the Large File Finder list: "%.0f byte" below 1000,
  // then "%.2f KB", "MB", "GB" and, from 10^12, "TB". The quotient is taken
  // in double precision and rounded to single precision before formatting,
  // so 10^12 - 1 gives "1000.00 GB".
  static std::string byteToSizeWithByte(uint64_t bytes);
};

}  // namespace twinsift::util
