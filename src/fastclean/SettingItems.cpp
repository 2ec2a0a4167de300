// SPDX-License-Identifier: GPL-3.0-or-later
#include "fastclean/SettingItems.h"

#include <array>
#include <utility>

namespace twinsift::fastclean {
namespace {

using Field = SettingItems::Text SettingItems::*;

// Converts the settings record to and from a string map through this one table of archive keys and
// member pointers, so both directions use the same keys. A field missing here would be dropped by
// archive() and left nullopt by fromArchive().
constexpr std::array<std::pair<const char*, Field>, 9> kArchiveKeys = {{
    {"ErrorValue", &SettingItems::errorValue},
    {"Graphic", &SettingItems::graphic},
    {"Digital", &SettingItems::digital},
    {"SystemCache", &SettingItems::systemCaches},
    {"UserCaches", &SettingItems::userCaches},
    {"SystemLog", &SettingItems::systemLogs},
    {"UserLogs", &SettingItems::userLogs},
    {"UserTrash", &SettingItems::userTrash},
    {"Downloads", &SettingItems::downloads},
}};

}  // namespace

std::map<std::string, std::string> SettingItems::archive() const {
  std::map<std::string, std::string> out;
  // Only nullopt is left out; an empty text is archived as an empty value.
  for (const auto& [key, field] : kArchiveKeys)
    if (const Text& v = this->*field) out.emplace(key, *v);
  return out;
}

SettingItems SettingItems::fromArchive(const std::map<std::string, std::string>& archived) {
  SettingItems items;
  // Keys that the table does not know are ignored.
  for (const auto& [key, field] : kArchiveKeys)
    if (auto it = archived.find(key); it != archived.end()) items.*field = it->second;
  return items;
}

bool SettingItems::isSelected(const Text& field) { return field && *field == "1"; }

}  // namespace twinsift::fastclean
