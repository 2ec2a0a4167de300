// SPDX-License-Identifier: GPL-3.0-or-later
// Every key of the user-defaults store. The names are stored in users'
// settings files: never change one (typos included).
//
// Key                        stored type     registered default (who)
// SpaceAlarm                 float           0.1  (PreferenceViewController)
//   free-space warning of the start-up volume: warn when free % <= value*100
// MemoryAlarm                float           0.1  the same for free memory
// SystemCaches, UserCaches,
// SystemLogs, UserLogs       number 0/1      YES  fast-clean targets selected
// UserTrash, UserDownloads   number 0/1      NO
// LoginCheck                 integer 0/1     0    registered to start at login: follows the
//                                                 autostart entry (platform/AutostartEntry.h)
// TWLastClickRow             number          0    last selected function row
// TWToolbarItem              unsigned        0    selected preferences pane
// TWDuplicationLimit         integer         0    first size limit (tag 1024)
// TWDuplicatesUnit           integer         2    its unit item's tag: 1 KB, 2 MB, 3 GB
// TWHidenDuplication         boolean         NO   search hidden files too
// TWSystemDuplication        boolean         NO   search system files too
// TWShowStatusItem           boolean         NO   YES = the status item is HIDDEN
// TWDiskUsageLimit           integer         1    second size limit (tag 2048)
// TWDiskUsageUnit            integer         2    its unit item's tag (as TWDuplicatesUnit)
// SUEnableAutomaticChecks    boolean         -    automatic update checks asked for
// SUScheduledCheckInterval   integer         -    tag of the check interval: seconds (86400 a day,
//                                                 604800 a week, 2592000 a month); missing or <= 0: a day
// TWLastUpdateCheck          float           -    when the check at launch last got an answer
//                                                 (seconds since 1970, UTC)
// DisplayType                integer         -    display type of the status item
// openAtStartup              string "YES"    "YES" (AppController)
// fade                       "YES" / boolean "YES" (AppController) cross-fade panes
// shiftSlowsAnimation        "YES" / boolean "YES" (AppController)
// TWMainWindowGeometry       string          -    the main window's size, place and maximised
//                                                 state (Qt's saveGeometry(), base64)
// TWMainWindowTab            integer         -    the tab shown last: 0 duplicates, 1 large files
// TWRemovalMode              string          "delete"  what removing duplicates does: "delete",
//                                                 "trash", "link" (hard links), "clone"
// TWDuplicateExclusions      string          -    what the duplicate search never enters nor
//                                                 lists: glob patterns, one a line, bytes
//                                                 outside printable ASCII and '%' as %XX
//                                                 (DuplicateExclusions.h)
// TWLargeFileMapBelow        boolean         -    the Large File Finder's map below its list (NO: beside;
//                                                 missing: below)
// TWLargeFileMapSplitter     string          -    the sizes of the list and the map (Qt's
//                                                 QSplitter::saveState(), base64)
// "-": no registered default; a missing value reads 0 / NO / nothing.
#pragma once

namespace twinsift::settings::keys {

inline constexpr const char* kSpaceAlarm = "SpaceAlarm";
inline constexpr const char* kMemoryAlarm = "MemoryAlarm";
inline constexpr const char* kSystemCaches = "SystemCaches";
inline constexpr const char* kUserCaches = "UserCaches";
inline constexpr const char* kSystemLogs = "SystemLogs";
inline constexpr const char* kUserLogs = "UserLogs";
inline constexpr const char* kUserTrash = "UserTrash";
inline constexpr const char* kUserDownloads = "UserDownloads";
inline constexpr const char* kLoginCheck = "LoginCheck";
inline constexpr const char* kLastClickRow = "TWLastClickRow";
inline constexpr const char* kToolbarItem = "TWToolbarItem";
inline constexpr const char* kDuplicationLimit = "TWDuplicationLimit";
inline constexpr const char* kDuplicatesUnit = "TWDuplicatesUnit";
inline constexpr const char* kHidenDuplication = "TWHidenDuplication";
inline constexpr const char* kSystemDuplication = "TWSystemDuplication";
inline constexpr const char* kShowStatusItem = "TWShowStatusItem";
inline constexpr const char* kDiskUsageLimit = "TWDiskUsageLimit";
inline constexpr const char* kDiskUsageUnit = "TWDiskUsageUnit";
inline constexpr const char* kEnableAutomaticChecks = "SUEnableAutomaticChecks";
inline constexpr const char* kScheduledCheckInterval = "SUScheduledCheckInterval";
inline constexpr long long kDefaultScheduledCheckInterval = 86400;
inline constexpr const char* kLastUpdateCheck = "TWLastUpdateCheck";
inline constexpr const char* kDisplayType = "DisplayType";
inline constexpr const char* kOpenAtStartup = "openAtStartup";
inline constexpr const char* kFade = "fade";
inline constexpr const char* kShiftSlowsAnimation = "shiftSlowsAnimation";
inline constexpr const char* kMainWindowGeometry = "TWMainWindowGeometry";
inline constexpr const char* kMainWindowTab = "TWMainWindowTab";
inline constexpr const char* kRemovalMode = "TWRemovalMode";
inline constexpr const char* kDuplicateExclusions = "TWDuplicateExclusions";
inline constexpr const char* kLargeFileMapBelow = "TWLargeFileMapBelow";
inline constexpr const char* kLargeFileMapSplitter = "TWLargeFileMapSplitter";

}  // namespace twinsift::settings::keys
