// SPDX-License-Identifier: GPL-3.0-or-later
// What the main window controller tells its owner (AppDelegate).
#pragma once

namespace twinsift::app {

class DuplicateMainWindowControllerDelegate {
 public:
  // The user closed the main window. The controller and its window are kept
  // for the next open; only the "meant to be open" flag of the owner changes.
  virtual void closeMainWindow() = 0;

 protected:
  ~DuplicateMainWindowControllerDelegate() = default;
};

}  // namespace twinsift::app
