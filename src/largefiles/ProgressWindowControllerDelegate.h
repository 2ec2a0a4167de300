// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace twinsift::large {

// What the removal window asks of its owner.
class ProgressWindowControllerDelegate {
 public:
  virtual void stopRemove() = 0;  // the window's stop button

 protected:
  ~ProgressWindowControllerDelegate() = default;
};

}  // namespace twinsift::large
