// SPDX-License-Identifier: GPL-3.0-or-later
// The network probe of the update check.
#pragma once

#include <string>

namespace twinsift::platform {

class TCPublicUtilities {
 public:
  // One request for the home page (twinsift::build::kHomeUrl), bypassing
  // any cache, with a 5.0-second time-out, on the calling thread (which it
  // blocks meanwhile; user input is not processed on the GUI thread while
  // it waits). YES when response data came back, also the body of an
  // HTTP error page; NO on no network, time-out or any other failure, and
  // when no QCoreApplication exists.
  static bool isCanBeUseNetWork();

  // The same probe for any URL and time-out.
  static bool probeURL(const std::string& url, int timeoutMs);
};

}  // namespace twinsift::platform
