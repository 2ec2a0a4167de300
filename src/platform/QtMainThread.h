// SPDX-License-Identifier: GPL-3.0-or-later
// The Qt GUI thread as MainThread's executor.
#pragma once

#include "platform/MainThread.h"

namespace twinsift::platform {

class QtMainThread final : public MainThreadExecutor {
 public:
  // Installs an executor for the thread of the running QCoreApplication.
  static void install();
  void post(std::function<void()> task) override;
  bool isMainThread() const override;
};

}  // namespace twinsift::platform
