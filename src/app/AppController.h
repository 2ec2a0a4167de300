// SPDX-License-Identifier: GPL-3.0-or-later
// The older application controller: registers three defaults of its own,
// keeps the toolbar window's two animation settings in step with the store,
// and shows the toolbar window (the preferences) at launch.
#pragma once

#include <functional>
#include <string>

namespace twinsift::app {

class AppController {
 public:
  AppController();  // runs initialize() on first use
  ~AppController();
  AppController(const AppController&) = delete;
  AppController& operator=(const AppController&) = delete;

  // Registers "openAtStartup", "fade" and "shiftSlowsAnimation" as the
  // string "YES". Runs once per process, however often it is called.
  static void initialize();

  // Done once the controller is wired up: observes "fade" and
  // "shiftSlowsAnimation", and asks openPreferences() when "openAtStartup"
  // is YES.
  void awakeFromNib();

  // Shows the shared toolbar window at normal level, centred.
  void showMainWindow();

  // Whatever changed, hands the current "fade" and "shiftSlowsAnimation"
  // booleans to the toolbar window (setAnimationSink()).
  void observeValueForKeyPath(const std::string& keyPath);

  void openPreferences() {}

  // Where observeValueForKeyPath() delivers (crossFade, shiftSlowsAnimation):
  // the shared toolbar window controller's setters unless set otherwise.
  void setAnimationSink(std::function<void(bool, bool)> sink) { m_animationSink = std::move(sink); }

 private:
  bool m_observing = false;
  std::function<void(bool, bool)> m_animationSink;
};

}  // namespace twinsift::app
