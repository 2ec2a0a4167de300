// SPDX-License-Identifier: GPL-3.0-or-later
// removal-probe: records what is at each path (as a scan would), then
// removes them with synFastRemovePath() in a process of its own, so that the
// tests can run it as a user who may not delete (setpriv) while the helper
// runs as root.
//   removal-probe [--open] [--pause] [--large] [--tool=ELEVATION_TOOL] [--helper=HELPER] PATH...
//   --pause  after recording, print "recorded" and wait for a line on stdin
//            (the tests change the files at that point)
//   --large  remove as the Large File Finder does (own rights only)
// Prints "removed PATH" or "kept PATH" per path (the reason on stderr);
// exit 3 when --open failed.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "largefiles/Controller.h"
#include "platform/SystemLog.h"
#include "platform/UserDefaults.h"
#include "removal/OvAuthorization.h"

using twinsift::removal::ItemIdentity;
using twinsift::removal::OvAuthorization;
using twinsift::removal::RemovalOutcome;
using twinsift::removal::TreeRemover;

int main(int argc, char** argv) {
  bool open = false, pause = false, large = false;
  int i = 1;
  for (; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--open") {
      open = true;
    } else if (a == "--pause") {
      pause = true;
    } else if (a == "--large") {
      large = true;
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
  std::vector<std::pair<std::string, ItemIdentity>> items;
  for (; i < argc; ++i) items.emplace_back(argv[i], TreeRemover::identityAt(argv[i]));
  auto& session = OvAuthorization::shareOvAuthorization();
  if (open && !session.allocAuthorization()) {
    twinsift::platform::SystemLog::flush();
    return 3;
  }
  if (pause) {
    std::printf("recorded\n");
    std::fflush(stdout);
    char line[64];
    if (!std::fgets(line, sizeof line, stdin)) return 4;
  }
  for (const auto& [path, id] : items) {
    const RemovalOutcome r = large ? twinsift::large::Controller::removeWithOwnRights(path, id)
                                   : OvAuthorization::synFastRemovePath(path, id);
    std::printf("%s %s\n", r.removed() ? "removed" : "kept", path.c_str());
    if (!r.removed()) std::fprintf(stderr, "probe: %s: %s\n", path.c_str(), r.describe().c_str());
  }
  session.freeAuthorization();
  twinsift::platform::SystemLog::flush();
  return 0;
}
