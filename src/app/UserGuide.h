// SPDX-License-Identifier: GPL-3.0-or-later
// The user guide that comes with the build: beside the executable in a
// build tree (share/doc/twinsift/manual.html), else where it was installed.
#pragma once

#include <string>

namespace twinsift::app {

// A file:// URL of the guide.
std::string installedGuideURL();
// The maker's user-guide page when the build has one, else the guide above.
std::string userGuideURL();

}  // namespace twinsift::app
