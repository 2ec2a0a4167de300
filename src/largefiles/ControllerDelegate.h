// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>

namespace twinsift::large {

// How the Controller talks back to the Large File Finder screen. Every message
// arrives on the main thread; the defaults do nothing, so a screen implements
// only those it needs.
class ControllerDelegate {
 public:
  virtual ~ControllerDelegate() = default;
  // Redraw the tree.
  virtual void reloadTreeList() {}
  // Removal progress (0-100) with the path of the item concerned.
  virtual void changeProgressWithPoint(int32_t percent, const std::string& path) {}
  // Show the select-all box in that state: 0 none, 1 all, 2 some.
  virtual void changeSelectAllButtonState(int32_t state) {}
};

}  // namespace twinsift::large
