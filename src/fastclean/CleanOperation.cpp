// SPDX-License-Identifier: GPL-3.0-or-later
#include "fastclean/CleanOperation.h"

#include "fastclean/FastCleanNotifications.h"
#include "platform/NotificationCenter.h"
#include "platform/SystemLog.h"

namespace twinsift::fastclean {

bool CleanOperation::cancelled() {
  if (!isCancelled()) return false;
  if (!m_canceledPosted) {
    // Set before posting, so that a nested call made from a handler cannot post a second time.
    m_canceledPosted = true;
    platform::NotificationCenter::defaultCenter().post(notes::kFastCleanCanceled);
  }
  return true;
}

void CleanOperation::debugLine(const std::string& line) {
  platform::SystemLog::write(platform::Priority::Debug, line);
  // Counts calls, not text lines: an item's path with its two separators is one call.
  if (++m_logged % 4096 == 0) platform::SystemLog::flush();
}

}  // namespace twinsift::fastclean
