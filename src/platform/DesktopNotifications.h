// SPDX-License-Identifier: GPL-3.0-or-later
// A short message for the user that needs no answer (an eject that was
// refused, and why): a desktop notification through
// org.freedesktop.Notifications on the session bus when the name has an
// owner (it places and stacks itself, takes no focus, also on Wayland), else
// a message box that does not block. Call on the GUI thread.
#pragma once

#include <QString>

namespace twinsift::platform {

class DesktopNotifications {
 public:
  enum class Shown { Notification, MessageBox };
  static Shown notify(const QString& summary, const QString& body);
};

}  // namespace twinsift::platform
