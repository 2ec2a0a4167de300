// SPDX-License-Identifier: GPL-3.0-or-later
// Opening a URL or a folder in the user's default application
// (QDesktopServices, xdg-open underneath). Call on the GUI thread.
// Both return false when nothing could be started, which is always the
// case on the offscreen platform.
#pragma once

#include <functional>
#include <string>

namespace twinsift::platform {

class Workspace {
 public:
  // `url` as text ("https://...", "mailto:..."); false for an empty or
  // invalid one.
  static bool openURL(const std::string& url);
  // A local folder (or file) by its path bytes, which need not be UTF-8.
  static bool openFolder(const std::string& path);
  // Shows `path` selected in a file manager window: ShowItems of
  // org.freedesktop.FileManager1 on the session bus, asynchronously (3 s
  // time-out); when no file manager answers, opens the containing folder
  // instead. `rootFullPath` is accepted for callers that name a root and unused (a
  // file manager chooses its own root). `done`, if given, runs on the GUI
  // thread with true when either way worked.
  static void selectFile(const std::string& path, const std::string& rootFullPath = {},
                         std::function<void(bool)> done = {});
};

}  // namespace twinsift::platform
