// SPDX-License-Identifier: GPL-3.0-or-later
// Size texts, the kernel gate and the row-selection notification.
//
// The size texts are fixed: single-precision arithmetic, two decimals with
// printf rounding, one blank before the unit, and always a '.' as decimal
// separator whatever LC_NUMERIC says (the texts are parsed back by
// getVolSpaceFromString()).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace twinsift::util {

class UtilityFunction {
 public:
  // Decimal units: 0 -> "0.00 KB"; below 10^6 "%0.2f KB" of n/1000; below
  // 10^9 "%0.2f MB"; else "%0.2f GB". 999,999 -> "1000.00 KB".
  static std::string convertVolSpace(uint64_t bytes);
  // Binary units (memory figures): KB below 2^20, MB below 2^30, else GB.
  static std::string covertCleanMemory(uint64_t bytes);
  // The inverse of convertVolSpace() up to its rounding: "12.5 MB" ->
  // 12,500,000. The text without its last two characters is read as a
  // number (leading blanks skipped; not a number reads 0) and multiplied by
  // the unit that ends the text ("KB", "MB", "GB", "TB"; any other -> 0).
  // Negative products read 0, products of 2^64 and more UINT64_MAX.
  static uint64_t getVolSpaceFromString(std::string_view text);

  // YES when the running kernel is older than the oldest one we support
  // (Linux 5.0, word 0x0500); see kernelVersionWord().
  static bool isBelow1050SystemVer();
  // The oldest supported kernel as a version word.
  static constexpr uint16_t kOldestSupportedKernel = 0x0500;
  // The running kernel's version (uname(2) release) as a binary-coded-decimal
  // word 0xMMmm: two digits of major, two of minor ("6.1.0-18-amd64" ->
  // 0x0601, "5.10.0" -> 0x0510); each part is capped at 99. nullopt when
  // the release cannot be read.
  static std::optional<uint16_t> kernelVersionWord();
  static std::optional<uint16_t> versionWordFromRelease(std::string_view release);

  // Posts "shouldSelectRow" on the default notification centre. The
  // notification's object is a std::vector<std::any> of two elements: an
  // empty std::vector<std::any>, then the row as an int.
  static void callSelectNotificationForMainWindowLeft(int row);
};

}  // namespace twinsift::util
