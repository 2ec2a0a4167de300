// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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
  // An item a removal left (wholly or in part) where it was, and why.
  struct Stayed {
    std::string path;
    std::string reason;  // RemovalOutcome::describe()
  };
  // A removal has ended (after its report of 100): the items that stayed, in
  // the order they were tried; empty when everything went.
  virtual void removalDidEnd(const std::vector<Stayed>& stayed) {}
};

}  // namespace twinsift::large
