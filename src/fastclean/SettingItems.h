// SPDX-License-Identifier: GPL-3.0-or-later
// The fast-clean settings record: nine texts, each a number written as text,
// built fresh from the user defaults whenever it is needed
// (UtilityFunctionOfData::readerTxtForSettingValue).
//
//   field          archive key     user-defaults key   text
//   errorValue     "ErrorValue"    SpaceAlarm (float)  "%f"
//   graphic        "Graphic"       (never filled)      -
//   digital        "Digital"       DisplayType         "%ld"
//   systemCaches   "SystemCache"   SystemCaches        "%ld"
//   userCaches     "UserCaches"    UserCaches          "%ld"
//   systemLogs     "SystemLog"     SystemLogs          "%ld"
//   userLogs       "UserLogs"      UserLogs            "%ld"
//   userTrash      "UserTrash"     UserTrash           "%ld"
//   downloads      "Downloads"     UserDownloads       "%ld"
//
// A clean target is selected when its field reads exactly 1 (isSelected).
#pragma once

#include <map>
#include <optional>
#include <string>

namespace twinsift::fastclean {

struct SettingItems {
  using Text = std::optional<std::string>;  // nullopt: nil

  Text errorValue;
  Text graphic;
  Text digital;
  Text systemCaches;
  Text userCaches;
  Text systemLogs;
  Text userLogs;
  Text userTrash;
  Text downloads;

  // The record under its archive keys (nil fields are left out), and back.
  std::map<std::string, std::string> archive() const;
  static SettingItems fromArchive(const std::map<std::string, std::string>& archived);

  // Whether a target field selects its target: its text is the integer 1
  // ("1", not "2", "true" or "1.0").
  static bool isSelected(const Text& field);

  bool operator==(const SettingItems&) const = default;
};

}  // namespace twinsift::fastclean
