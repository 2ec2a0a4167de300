// SPDX-License-Identifier: GPL-3.0-or-later
// Opening a URL or a folder in the user's default application
// (QDesktopServices, xdg-open underneath). Call on the GUI thread.
// Both return false when nothing could be started, which is always the
// case on the offscreen platform.
#pragma once

#include <string>

namespace twinsift::platform {

class Workspace {
 public:
  // `url` as text ("https://...", "mailto:..."); false for an empty or
  // invalid one.
  static bool openURL(const std::string& url);
  // A local folder (or file) by its path bytes, which need not be UTF-8.
  static bool openFolder(const std::string& path);
};

}  // namespace twinsift::platform
