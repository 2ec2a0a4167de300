// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/AppController.h"

#include <mutex>

#include <QMainWindow>
#include <QScreen>

#include "platform/UserDefaults.h"
#include "prefs/AppPrefsWindowController.h"

namespace twinsift::app {

using platform::UserDefaults;

// A change of either animation key in the settings store ends in observeValueForKeyPath(), which
// reads both keys and passes them on through m_animationSink. The constructor installs the default
// sink and registers the fallback values, so both are in place before awakeFromNib() starts
// observing and reads "openAtStartup".
AppController::AppController()
    : m_animationSink([](bool fade, bool shiftSlows) {
        auto& prefs = prefs::AppPrefsWindowController::sharedPrefsWindowController();
        prefs.setCrossFade(fade);
        prefs.setShiftSlowsAnimation(shiftSlows);
      }) {
  initialize();
}

AppController::~AppController() {
  // The observers capture this, so they must be gone before the object is.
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
  // A second call must not register the same observers twice.
  if (!m_observing) {
    for (const char* key : {"fade", "shiftSlowsAnimation"})
      defaults.addObserver(this, key, [this](const std::string& k) { observeValueForKeyPath(k); });
    m_observing = true;
  }
  if (defaults.boolForKey("openAtStartup")) openPreferences();
}

void AppController::showMainWindow() {
  auto& prefs = prefs::AppPrefsWindowController::sharedPrefsWindowController();
  prefs.showWindow();
  QMainWindow* w = prefs.window();
  // At the normal level: not kept above other windows.
  if (w->windowFlags() & Qt::WindowStaysOnTopHint) {
    w->setWindowFlag(Qt::WindowStaysOnTopHint, false);
    w->show();  // changing the flags hides a window
  }
  if (QScreen* screen = w->screen()) {
    // The frame includes the title bar, and move() positions the frame too, so the whole window is
    // centred in the area that panels leave free.
    QRect frame = w->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    w->move(frame.topLeft());
  }
}

void AppController::observeValueForKeyPath(const std::string&) {
  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  // Calling an empty std::function would throw.
  if (m_animationSink) m_animationSink(defaults.boolForKey("fade"), defaults.boolForKey("shiftSlowsAnimation"));
}

}  // namespace twinsift::app
