// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/DuplicateExclusions.h"

#include "platform/UserDefaults.h"
#include "settings/DefaultsKeys.h"
#include "settings/PreferenceViewController.h"

namespace twinsift::settings {

// Blank patterns are dropped before the separator is added, so the text has no empty lines.
std::string encodeExclusions(const std::vector<std::string>& patterns) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (const auto& p : patterns) {
    if (p.empty()) continue;
    if (!out.empty()) out += '\n';
    // Unsigned, so that bytes from 0x80 give a valid index: 0xC3 becomes %C3. Escaping '%' itself
    // keeps a pattern like "%41" from coming back as "A"; it is stored as "%2541".
    for (unsigned char c : p) {
      if (c == '%' || c < 0x20 || c > 0x7e) {
        out += '%';
        out += hex[c >> 4];
        out += hex[c & 15];
      } else {
        out += static_cast<char>(c);
      }
    }
  }
  return out;
}

std::vector<std::string> decodeExclusions(const std::string& stored) {
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  std::vector<std::string> out;
  std::string entry;
  // Skipping empty entries makes CR LF count as one line end.
  auto flush = [&] {
    if (!entry.empty()) out.push_back(std::move(entry));
    entry.clear();
  };
  for (size_t i = 0; i < stored.size(); ++i) {
    const char c = stored[i];
    if (c == '\n' || c == '\r') {
      flush();
    } else if (c == '%' && i + 2 < stored.size() && digit(stored[i + 1]) >= 0 && digit(stored[i + 2]) >= 0) {
      // "%2F" gives 2 * 16 + 15 = 47, a slash. A '%' without two hex digits after it is kept as it
      // stands, so no text is refused.
      entry += static_cast<char>(digit(stored[i + 1]) * 16 + digit(stored[i + 2]));
      i += 2;
    } else {
      entry += c;
    }
  }
  // The last entry has no line feed after it.
  flush();
  return out;
}

std::vector<std::string> duplicateExclusions() {
  PreferenceViewController::initialize();
  return decodeExclusions(platform::UserDefaults::standardUserDefaults().stringForKey(keys::kDuplicateExclusions));
}

void setDuplicateExclusions(const std::vector<std::string>& patterns) {
  PreferenceViewController::initialize();
  auto& d = platform::UserDefaults::standardUserDefaults();
  d.setString(keys::kDuplicateExclusions, encodeExclusions(patterns));
  d.synchronize();
}

}  // namespace twinsift::settings
