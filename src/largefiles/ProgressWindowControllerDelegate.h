// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace twinsift::large {

// What the removal progress window asks of its owner.
class ProgressWindowControllerDelegate {
 public:
  // The stop button was pressed.
  virtual void stopRemove() = 0;

 protected:
  ~ProgressWindowControllerDelegate() = default;
};

}  // namespace twinsift::large
