// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/AppController.h"

#include <mutex>

#include "platform/UserDefaults.h"

namespace twinsift::app {

using platform::UserDefaults;

AppController::AppController() { initialize(); }

AppController::~AppController() {
  if (m_observing) UserDefaults::standardUserDefaults().removeObserver(this);
}

void AppController::initialize() {
  static std::once_flag once;
  std::call_once(once, [] {
    UserDefaults::standardUserDefaults().registerDefaults({
        {"openAtStartup", std::string("YES")},
        {"fade", std::string("YES")},
        {"shiftSlowsAnimation", std::string("YES")},
    });
  });
}

void AppController::awakeFromNib() {
  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  if (!m_observing) {
    for (const char* key : {"fade", "shiftSlowsAnimation"})
      defaults.addObserver(this, key, [this](const std::string& k) { observeValueForKeyPath(k); });
    m_observing = true;
  }
  if (defaults.boolForKey("openAtStartup")) openPreferences();
}

void AppController::showMainWindow() {
  // HOOK (preferences window issue): show the shared toolbar window
  // controller's window at normal level and centre it.
}

void AppController::observeValueForKeyPath(const std::string&) {
  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  if (m_animationSink) m_animationSink(defaults.boolForKey("fade"), defaults.boolForKey("shiftSlowsAnimation"));
}

}  // namespace twinsift::app
