// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/PreferenceViewController.h"

#include <mutex>

#include "settings/DefaultsKeys.h"

namespace twinsift::settings {
namespace {

using platform::UserDefaults;

// Gives typed and raw access to the application's settings in the process-wide defaults store, one
// key per setting. Reads and writes both reach the store through defaults(), which registers the
// fallback values first, so a getter called before any setter still finds something to return.
// Some getters hand back the raw value, while others convert it to an integer, a bool, a removal
// mode or a byte count.
UserDefaults& defaults() {
  PreferenceViewController::initialize();
  return UserDefaults::standardUserDefaults();
}

std::optional<PreferenceViewController::Value> get(const char* key) { return defaults().objectForKey(key); }

// The value is set before synchronize(), which would otherwise write out the store without it.
void setAndSynchronize(const char* key, const PreferenceViewController::Value& value) {
  auto& d = defaults();
  d.setObject(key, value);
  d.synchronize();
}

}  // namespace

std::map<std::string, PreferenceViewController::Value> PreferenceViewController::registeredDefaults() {
  // Floats are kept as the single-precision value a float setting stores.
  const double alarm = static_cast<double>(0.1f);
  // The type of each entry picks the alternative that Value holds, hence 0LL rather than 0 and the
  // explicit std::string. The alarm value is about 0.1000000015, so it does not compare equal to
  // the double 0.1.
  return {
      {keys::kSpaceAlarm, alarm},
      {keys::kMemoryAlarm, alarm},
      {keys::kSystemCaches, true},
      {keys::kUserCaches, true},
      {keys::kSystemLogs, true},
      {keys::kUserLogs, true},
      {keys::kUserTrash, false},
      {keys::kUserDownloads, false},
      {keys::kLoginCheck, 0LL},
      {keys::kLastClickRow, 0LL},
      {keys::kToolbarItem, 0LL},
      {keys::kDuplicationLimit, 0LL},
      {keys::kDuplicatesUnit, 2LL},
      {keys::kHidenDuplication, false},
      {keys::kSystemDuplication, false},
      {keys::kShowStatusItem, false},
      {keys::kDiskUsageLimit, 1LL},
      {keys::kDiskUsageUnit, 2LL},
      {keys::kRemovalMode, std::string(removal::removalModeName(removal::RemovalMode::Delete))},
  };
}

void PreferenceViewController::initialize() {
  static std::once_flag once;
  // Threads that arrive during the first call wait here until the defaults are registered. If the
  // body throws, the flag stays unset and the next caller tries again.
  std::call_once(once, [] {
    // Takes the store directly: defaults() would call initialize() again and wait on the same flag
    // from inside its own callback.
    auto& d = UserDefaults::standardUserDefaults();
    d.registerDefaults(registeredDefaults());
    d.synchronize();
  });
}

std::optional<PreferenceViewController::Value> PreferenceViewController::getSystemCashesClicked() {
  return get(keys::kSystemCaches);
}
void PreferenceViewController::setSystemCashesClicked(const Value& number) {
  setAndSynchronize(keys::kSystemCaches, number);
}
std::optional<PreferenceViewController::Value> PreferenceViewController::getUserCashesClicked() {
  return get(keys::kUserCaches);
}
void PreferenceViewController::setUserCashesClicked(const Value& number) { setAndSynchronize(keys::kUserCaches, number); }
std::optional<PreferenceViewController::Value> PreferenceViewController::getSystemLogsClickedClicked() {
  return get(keys::kSystemLogs);
}
void PreferenceViewController::setSystemLogsClicked(const Value& number) { setAndSynchronize(keys::kSystemLogs, number); }
std::optional<PreferenceViewController::Value> PreferenceViewController::getUserLogsClicked() {
  return get(keys::kUserLogs);
}
void PreferenceViewController::setUserLogsClicked(const Value& number) { setAndSynchronize(keys::kUserLogs, number); }
std::optional<PreferenceViewController::Value> PreferenceViewController::getUserTrashClicked() {
  return get(keys::kUserTrash);
}
void PreferenceViewController::setUserTrashClicked(const Value& number) { setAndSynchronize(keys::kUserTrash, number); }
std::optional<PreferenceViewController::Value> PreferenceViewController::getUserDownLoadsFoldeClicked() {
  return get(keys::kUserDownloads);
}
void PreferenceViewController::setUserDownLoadsFolderClicked(const Value& number) {
  setAndSynchronize(keys::kUserDownloads, number);
}

int32_t PreferenceViewController::getLastClickRow() {
  // Going through uint32_t drops the high half: a stored 4294967295 reads as -1, and 4294967296
  // reads as 0.
  return static_cast<int32_t>(static_cast<uint32_t>(defaults().integerForKey(keys::kLastClickRow)));
}
void PreferenceViewController::setLastClickRow(const Value& number) { defaults().setObject(keys::kLastClickRow, number); }

bool PreferenceViewController::getHiddenStatusItem() { return defaults().boolForKey(keys::kShowStatusItem); }
void PreferenceViewController::setHiddenStatusItem(bool hidden) { setAndSynchronize(keys::kShowStatusItem, hidden); }

removal::RemovalMode PreferenceViewController::getRemovalMode() {
  return removal::removalModeNamed(defaults().stringForKey(keys::kRemovalMode)).value_or(removal::RemovalMode::Delete);
}
void PreferenceViewController::setRemovalMode(removal::RemovalMode mode) {
  // Stored by name, so renumbering the enum does not change what a saved setting means.
  setAndSynchronize(keys::kRemovalMode, std::string(removal::removalModeName(mode)));
}

uint64_t PreferenceViewController::getDuplicateSizeLimit() {
  // Stays signed until the final test has turned a negative limit into 0. Cast first, -1 would
  // become 2^64 - 1 and shut out every file.
  const long long limit = defaults().integerForKey(keys::kDuplicationLimit);
  uint64_t unit = 0;
  // A limit of 5 with unit 2 gives 5 * 1000000 = 5000000 bytes. The registered pair, limit 0 and
  // unit 2, gives 0.
  switch (defaults().integerForKey(keys::kDuplicatesUnit)) {
    case 1: unit = 1000; break;
    case 2: unit = 1000 * 1000; break;
    // The product is computed as int, and 1000000000 still fits in 32 bits; a larger unit would
    // need a 64-bit literal.
    case 3: unit = 1000 * 1000 * 1000; break;
    default: return 0;
  }
  // The field holds at most four digits, so this cannot overflow.
  return limit > 0 ? static_cast<uint64_t>(limit) * unit : 0;
}

}  // namespace twinsift::settings
