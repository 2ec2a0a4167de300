// SPDX-License-Identifier: GPL-3.0-or-later
// What the scan and the deletion share: the cancellation test that posts
// "FastCleanCanceled" once, and the per-item debug lines, paced so that the
// log's queue stays short and a large cache never floods it.
#pragma once

#include <cstddef>
#include <string>

#include "fastclean/OperationQueue.h"

namespace twinsift::fastclean {

class CleanOperation : public Operation {
 protected:
  // True when cancelled; posts "FastCleanCanceled" the first time.
  bool cancelled();
  // One line at debug priority; every 4096 lines the log's thread catches up.
  void debugLine(const std::string& line);

 private:
  bool m_canceledPosted = false;
  size_t m_logged = 0;
};

}  // namespace twinsift::fastclean
