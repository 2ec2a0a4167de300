// SPDX-License-Identifier: GPL-3.0-or-later
// The notifications of the fast-clean scan and deletion, posted on the
// default notification centre from the operation's thread, object nil.
//
//   "ScanSingleFolder"     "FolderPath" (string): a root about to be measured
//   "ScanOperationFinish"  "FolderSize", "FileCount" (uint64_t): what the scan
//                          found to go, its bytes and items
//   "FastCleanCanceled"    -: the scan or the deletion stopped when cancelled
//   "BeginFastClean"       -: the deletion starts
//   "DeleteFileSuccess"    "FilePath" (string), "FileSize" (uint64_t, the bytes
//                          its removal freed): one item gone
//   "DeleteFileFailed"     "FilePath", "FileSize" (the bytes it holds),
//                          "Reason" (string): one item that stayed
//   "FastCleanFinish"      -: the deletion went through every root
#pragma once

namespace twinsift::fastclean::notes {

inline constexpr const char* kScanSingleFolder = "ScanSingleFolder";
inline constexpr const char* kScanOperationFinish = "ScanOperationFinish";
inline constexpr const char* kFastCleanCanceled = "FastCleanCanceled";
inline constexpr const char* kBeginFastClean = "BeginFastClean";
inline constexpr const char* kDeleteFileSuccess = "DeleteFileSuccess";
inline constexpr const char* kDeleteFileFailed = "DeleteFileFailed";
inline constexpr const char* kFastCleanFinish = "FastCleanFinish";

inline constexpr const char* kFolderPath = "FolderPath";
inline constexpr const char* kFolderSize = "FolderSize";
inline constexpr const char* kFileCount = "FileCount";
inline constexpr const char* kFilePath = "FilePath";
inline constexpr const char* kFileSize = "FileSize";
inline constexpr const char* kReason = "Reason";

}  // namespace twinsift::fastclean::notes
