// SPDX-License-Identifier: GPL-3.0-or-later
#include "util/UtilityFunction.h"

#include <sys/utsname.h>

#include <any>
#include <cmath>
#include <vector>

#include "platform/NotificationCenter.h"
#include "util/DecimalNumber.h"
#include "util/SizeText.h"

namespace twinsift::util {
namespace {

// Turns byte counts into size texts and back, packs the kernel release into a comparable version
// word, and posts the row selection. Formatting picks a unit from the integer count and hands the
// single-precision quotient to sizeText(); reading goes the other way, from the unit suffix
// through leadingFloat() to the clamp in toUnsigned(). The kernel gate chains uname(), the release
// parser and one comparison. No state is kept between calls.
bool endsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// A leading decimal number ("12.5", "-3", ".5e2"); anything else reads 0.
float leadingFloat(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && isBlank(text[i])) ++i;
  if (i < text.size() && text[i] == '+') ++i;
  text.remove_prefix(i);
  // readDecimal also takes "inf" and "nan"; those are not numbers here.
  size_t digit = !text.empty() && text[0] == '-' ? 1 : 0;
  if (digit >= text.size()) return 0.0f;
  char c = text[digit];
  if (!(c >= '0' && c <= '9') && c != '.') return 0.0f;
  auto [value, end, ec] = readDecimal(text);
  if (ec == std::errc::result_out_of_range) {
    // Too large or too small for a double: an exponent sign tells which.
    std::string_view parsed(text.data(), static_cast<size_t>(end - text.data()));
    size_t e = parsed.find_first_of("eE");
    bool tiny = e != std::string_view::npos && e + 1 < parsed.size() && parsed[e + 1] == '-';
    bool negative = digit == 1;
    if (tiny) return negative ? -0.0f : 0.0f;
    return negative ? -HUGE_VALF : HUGE_VALF;
  }
  if (ec != std::errc()) return 0.0f;
  return static_cast<float>(value);
}

uint64_t toUnsigned(float product) {
  if (!(product > 0.0f)) return 0;  // negative, zero, NaN
  // The bound is 2^64, which a float holds exactly; UINT64_MAX itself has no float value.
  // Converting a float at or above the bound would be undefined.
  if (product >= 18446744073709551616.0f) return UINT64_MAX;
  return static_cast<uint64_t>(product);
}

}  // namespace

std::string UtilityFunction::convertVolSpace(uint64_t bytes) {
  const float n = static_cast<float>(bytes);
  if (bytes == 0) return sizeText(0.0, 2, "KB");
  if (bytes < 1000000) return sizeText(n / 1000.0f, 2, "KB");
  if (bytes < 1000000000) return sizeText(n / 1000000.0f, 2, "MB");
  return sizeText(n / 1000000000.0f, 2, "GB");
}

std::string UtilityFunction::covertCleanMemory(uint64_t bytes) {
  const float n = static_cast<float>(bytes);
  if (bytes == 0) return sizeText(0.0, 2, "KB");
  // The factors are powers of two, so scaling adds no rounding of its own: 1536 gives "1.50 KB".
  // The unit is fixed beforehand, so 1,048,575 gives "1024.00 KB".
  if (bytes < 1048576) return sizeText(n * (1.0f / 1024.0f), 2, "KB");
  if (bytes < 1073741824) return sizeText(n * (1.0f / 1048576.0f), 2, "MB");
  return sizeText(n * (1.0f / 1073741824.0f), 2, "GB");
}

uint64_t UtilityFunction::getVolSpaceFromString(std::string_view text) {
  float unit;
  if (endsWith(text, "KB")) {
    unit = 1000.0f;
  } else if (endsWith(text, "MB")) {
    unit = 1000000.0f;
  } else if (endsWith(text, "GB")) {
    unit = 1000000000.0f;
  } else if (endsWith(text, "TB")) {
    unit = 1e12f;  // 999,999,995,904 in single precision
  } else {
    return 0;
  }
  // A suffix matched, so the text has at least two characters and the subtraction cannot wrap. For
  // "12.5 MB" the number parser gets "12.5 " and stops at the blank.
  return toUnsigned(leadingFloat(text.substr(0, text.size() - 2)) * unit);
}

std::optional<uint16_t> UtilityFunction::versionWordFromRelease(std::string_view release) {
  unsigned parts[2] = {0, 0};
  size_t i = 0;
  for (int p = 0; p < 2; ++p) {
    if (p == 1) {
      if (i >= release.size() || release[i] != '.') return std::nullopt;
      ++i;
    }
    size_t start = i;
    while (i < release.size() && release[i] >= '0' && release[i] <= '9') {
      // Accumulation stops once a part has three digits, so a long run cannot overflow, yet its
      // digits are still consumed: "6.123" reaches 123 and is capped to 99, giving 0x0699.
      if (parts[p] < 100) parts[p] = parts[p] * 10 + static_cast<unsigned>(release[i] - '0');
      ++i;
    }
    if (i == start) return std::nullopt;
    if (parts[p] > 99) parts[p] = 99;
  }
  // One decimal digit per four bits keeps words in version order: 5.9 is 0x0509 and 5.10 is
  // 0x0510.
  auto bcd = [](unsigned v) { return static_cast<uint16_t>((v / 10) << 4 | (v % 10)); };
  return static_cast<uint16_t>(bcd(parts[0]) << 8 | bcd(parts[1]));
}

std::optional<uint16_t> UtilityFunction::kernelVersionWord() {
  struct utsname names;
  if (uname(&names) != 0) return std::nullopt;
  return versionWordFromRelease(names.release);
}

bool UtilityFunction::isBelow1050SystemVer() {
  // A release we cannot read does not keep the application from starting.
  auto word = kernelVersionWord();
  return word && *word < kOldestSupportedKernel;
}

void UtilityFunction::callSelectNotificationForMainWindowLeft(int row) {
  std::vector<std::any> object{std::any(std::vector<std::any>{}), std::any(row)};
  // std::any_cast needs the exact type, so a receiver must ask for std::vector<std::any> first and
  // then for int.
  platform::NotificationCenter::defaultCenter().post("shouldSelectRow", std::any(std::move(object)));
}

}  // namespace twinsift::util
