// SPDX-License-Identifier: GPL-3.0-or-later
// removal-probe: runs synFastRemovePath() in a process of its own, so that the
// tests can run it as a user who may not delete (setpriv) while the helper
// runs as root.
//   removal-probe [--open] [--tool=ELEVATION_TOOL] [--helper=HELPER] PATH...
// Prints "removed PATH" or "kept PATH" per path; exit 3 when --open failed.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/SystemLog.h"
#include "platform/UserDefaults.h"
#include "removal/OvAuthorization.h"

using twinsift::removal::OvAuthorization;

int main(int argc, char** argv) {
  bool open = false;
  int i = 1;
  for (; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--open") {
      open = true;
    } else if (a.rfind("--tool=", 0) == 0) {
      twinsift::platform::UserDefaults::standardUserDefaults().setString(OvAuthorization::kElevationToolKey,
                                                                          a.substr(7));
    } else if (a.rfind("--helper=", 0) == 0) {
      OvAuthorization::setHelperPathForTesting(a.substr(9));
    } else if (a == "--") {
      ++i;
      break;
    } else {
      break;
    }
  }
  auto& session = OvAuthorization::shareOvAuthorization();
  if (open && !session.allocAuthorization()) {
    twinsift::platform::SystemLog::flush();
    return 3;
  }
  for (; i < argc; ++i)
    std::printf("%s %s\n", OvAuthorization::synFastRemovePath(argv[i]) ? "removed" : "kept", argv[i]);
  session.freeAuthorization();
  twinsift::platform::SystemLog::flush();
  return 0;
}
