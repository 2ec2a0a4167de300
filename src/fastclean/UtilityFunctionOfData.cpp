// SPDX-License-Identifier: GPL-3.0-or-later
#include "fastclean/UtilityFunctionOfData.h"

#include <cstdio>

#include "platform/UserDefaults.h"
#include "settings/DefaultsKeys.h"
#include "settings/PreferenceViewController.h"

namespace twinsift::fastclean {
namespace {

namespace keys = settings::keys;
using platform::UserDefaults;

// Builds a settings record from the standard user defaults, writing each value as text. The
// registered defaults are set up before the first read, since the reads fall back on them; graphic
// is not assigned and stays nullopt.
std::string integerText(const char* key) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%ld", static_cast<long>(UserDefaults::standardUserDefaults().integerForKey(key)));
  return buf;
}

}  // namespace

UtilityFunctionOfData& UtilityFunctionOfData::getMyData() {
  static UtilityFunctionOfData* shared = new UtilityFunctionOfData;
  return *shared;
}

std::unique_ptr<SettingItems> UtilityFunctionOfData::readerTxtForSettingValue() const {
  settings::PreferenceViewController::initialize();  // the registered defaults
  auto items = std::make_unique<SettingItems>();
  char alarm[64];
  // "%f" writes six decimals, so 1.5 becomes "1.500000".
  std::snprintf(alarm, sizeof alarm, "%f",
                static_cast<double>(UserDefaults::standardUserDefaults().floatForKey(keys::kSpaceAlarm)));
  items->errorValue = alarm;
  // "%ld" writes a stored 1 as "1", the exact text isSelected() compares with; a 2 becomes "2" and
  // selects nothing.
  items->digital = integerText(keys::kDisplayType);
  items->systemCaches = integerText(keys::kSystemCaches);
  items->userCaches = integerText(keys::kUserCaches);
  items->systemLogs = integerText(keys::kSystemLogs);
  items->userLogs = integerText(keys::kUserLogs);
  items->userTrash = integerText(keys::kUserTrash);
  items->downloads = integerText(keys::kUserDownloads);
  return items;
}

}  // namespace twinsift::fastclean
