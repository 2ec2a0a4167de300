// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/QuietUpdateCheck.h"

#include <QDateTime>

#include "platform/UserDefaults.h"
#include "settings/DefaultsKeys.h"
#include "update/OVCheckUpdateWindowController.h"

namespace twinsift::update {
namespace {

namespace keys = settings::keys;

// Decides from stored settings whether a launch check is due and runs it without a window.
// startIfDue() creates the check, and checkFinished() records the time, opens the window for a
// newer build and passes the result on. The check object is kept afterwards, so each instance runs
// one check at most.
platform::UserDefaults& defaults() { return platform::UserDefaults::standardUserDefaults(); }

double nowSeconds() { return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0; }

}  // namespace

std::chrono::seconds QuietUpdateCheck::interval(long long storedTag) {
  return std::chrono::seconds(storedTag > 0 ? storedTag : keys::kDefaultScheduledCheckInterval);
}

bool QuietUpdateCheck::isDue(bool enabled, long long intervalTag, double lastCheck, double now) {
  if (!enabled) return false;
  // Without a usable last time the check is due. Otherwise, with an interval of 3600 and a last
  // check at 1000, 4599 is too early and 4600 is due.
  if (lastCheck <= 0 || lastCheck > now) return true;
  return now - lastCheck >= static_cast<double>(interval(intervalTag).count());
}

bool QuietUpdateCheck::isDueNow() {
  auto& d = defaults();
  return isDue(d.boolForKey(keys::kEnableAutomaticChecks), d.integerForKey(keys::kScheduledCheckInterval),
               d.doubleForKey(keys::kLastUpdateCheck), nowSeconds());
}

QuietUpdateCheck::QuietUpdateCheck(UpdateSources sources, QObject* parent)
    : QObject(parent), m_sources(std::move(sources)) {}

QuietUpdateCheck::~QuietUpdateCheck() = default;

bool QuietUpdateCheck::startIfDue() {
  if (!m_sources.isConfigured() || m_check || !isDueNow()) return false;
  m_check = std::make_unique<UpdateCheck>(m_sources);
  // Connected before start(), which can already deliver a result before it returns.
  connect(m_check.get(), &UpdateCheck::finished, this, &QuietUpdateCheck::checkFinished);
  m_check->start();
  return true;
}

void QuietUpdateCheck::checkFinished(const UpdateResult& result) {
  // CouldNotCheck also stores the time, so an unreadable descriptor waits a full interval.
  if (result.state != UpdateState::NoNetwork) {
    defaults().setDouble(keys::kLastUpdateCheck, nowSeconds());
    defaults().synchronize();
  }
  if (result.state == UpdateState::UpdateAvailable) {
    m_window = std::make_unique<OVCheckUpdateWindowController>(result, m_sources);
    m_window->showWindow();
  }
  Q_EMIT finished(result);
}

}  // namespace twinsift::update
