// SPDX-License-Identifier: GPL-3.0-or-later
// The check at launch that the preferences' update switches ask for: when
// "SUEnableAutomaticChecks" is on and the interval of
// "SUScheduledCheckInterval" has passed since the last check
// ("TWLastUpdateCheck"), one check runs without a window; the window opens
// only when it finds a newer build. A check that got an answer (whatever
// it said) stores its time; one without network does not, so the next
// launch tries again.
#pragma once

#include <QObject>
#include <chrono>
#include <memory>

#include "update/UpdateCheck.h"

namespace twinsift::update {

class OVCheckUpdateWindowController;

class QuietUpdateCheck : public QObject {
  Q_OBJECT

 public:
  // The interval a stored "SUScheduledCheckInterval" means: the interval
  // menu's item tags are seconds; a missing or non-positive one is a day.
  static std::chrono::seconds interval(long long storedTag);
  // Whether a check is due at `now` (seconds since the epoch), from the
  // stored settings. A last check in the future (the clock went back)
  // counts as due.
  static bool isDue(bool enabled, long long intervalTag, double lastCheck, double now);
  // isDue() from the settings store and the clock.
  static bool isDueNow();

  explicit QuietUpdateCheck(UpdateSources sources = UpdateSources::current(), QObject* parent = nullptr);
  ~QuietUpdateCheck() override;

  // Runs the check when the build has one and it is due; false otherwise.
  bool startIfDue();
  // The window, once a newer build was found.
  OVCheckUpdateWindowController* window() const { return m_window.get(); }

 Q_SIGNALS:
  void finished(const twinsift::update::UpdateResult& result);

 private:
  void checkFinished(const UpdateResult& result);

  UpdateSources m_sources;
  std::unique_ptr<UpdateCheck> m_check;
  std::unique_ptr<OVCheckUpdateWindowController> m_window;
};

}  // namespace twinsift::update
