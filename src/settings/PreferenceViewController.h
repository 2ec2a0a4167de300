// SPDX-License-Identifier: GPL-3.0-or-later
// The class-side settings accessors shared by the launch, the fast clean and
// the preferences pane (which reuses these statics).
//
// Every accessor first runs initialize(), which registers the defaults of
// DefaultsKeys.h once per process (thread-safe) and synchronizes. The
// fast-clean getters return the stored value, else the registered one;
// after a restart of a file-backed store that value is text ("true", "1"),
// so read it with UserDefaults::toBool() / toInteger(), never std::get.
// Their setters store the number they are given and write the file at once;
// so does setHiddenStatusItem(). setLastClickRow() does not synchronize.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "platform/UserDefaults.h"
#include "removal/RemovalMode.h"

namespace twinsift::settings {

class PreferenceViewController {
 public:
  using Value = platform::DefaultsValue;

  static void initialize();
  // The registered defaults (for tests that reset the store's registrations).
  static std::map<std::string, Value> registeredDefaults();

  static std::optional<Value> getSystemCashesClicked();   // "SystemCaches"
  static void setSystemCashesClicked(const Value& number);
  static std::optional<Value> getUserCashesClicked();     // "UserCaches"
  static void setUserCashesClicked(const Value& number);
  static std::optional<Value> getSystemLogsClickedClicked();  // "SystemLogs"
  static void setSystemLogsClicked(const Value& number);
  static std::optional<Value> getUserLogsClicked();       // "UserLogs"
  static void setUserLogsClicked(const Value& number);
  static std::optional<Value> getUserTrashClicked();      // "UserTrash"
  static void setUserTrashClicked(const Value& number);
  static std::optional<Value> getUserDownLoadsFoldeClicked();  // "UserDownloads"
  static void setUserDownLoadsFolderClicked(const Value& number);

  // "TWLastClickRow": the stored number's integer value, low 32 bits.
  static int32_t getLastClickRow();
  static void setLastClickRow(const Value& number);

  // "TWShowStatusItem": YES means the status item is hidden.
  static bool getHiddenStatusItem();
  static void setHiddenStatusItem(bool hidden);

  // "TWRemovalMode": what removing duplicates does; Delete for a value that
  // names no mode.
  static removal::RemovalMode getRemovalMode();
  static void setRemovalMode(removal::RemovalMode mode);

  // "TWDuplicationLimit" in the unit "TWDuplicatesUnit" names (1 KB, 2 MB,
  // 3 GB; decimal, as sizes are shown), in bytes: the duplicate search takes
  // only files larger than it. 0 (nothing stored, a negative or unknown
  // value) takes every non-empty file.
  static uint64_t getDuplicateSizeLimit();
};

}  // namespace twinsift::settings
