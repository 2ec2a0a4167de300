// SPDX-License-Identifier: GPL-3.0-or-later
// The check-for-updates window in each of its states, from results made
// here (no network is used).
#include <QDialog>

#include "Screens.h"
#include "update/OVCheckUpdateWindowController.h"

using namespace twinsift;
using update::UpdateResult;
using update::UpdateState;

// Makes one result per update state, opens a new window on it, waits, saves the picture and closes
// the window. The results are passed straight to the controller, so no check is run. The pages are
// independent, and a failed save only turns the final result false.
bool renderUpdate(const QString& out) {
  UpdateResult release;
  release.state = UpdateState::UpdateAvailable;
  release.descriptor.build = 42;
  release.descriptor.version = "3.0";
  release.descriptor.lines = {
      {1, "The Large File Finder lists a folder of a million files twice as fast."},
      {2, "Copies on other disks are grouped with the ones on the start-up disk."},
      {3, "The tray shows network mounts that stopped answering."},
      {4, "Fixes for names that are not UTF-8."},
  };
  const struct {
    UpdateState state;
    const char* name;
  } pages[] = {
      {UpdateState::Checking, "16-update-checking.png"},
      {UpdateState::NoNetwork, "16-update-no-network.png"},
      {UpdateState::CouldNotCheck, "16-update-could-not-check.png"},
      {UpdateState::UpToDate, "16-update-up-to-date.png"},
      {UpdateState::UpdateAvailable, "16-update-available.png"},
  };
  update::UpdateSources sources;
  sources.downloadUrl = QStringLiteral("https://example.org/download/update-twinsift.html");
  bool ok = true;
  for (const auto& p : pages) {
    // Only the available page carries the build, version and change lines; the others start from
    // an empty result and differ in their state alone.
    UpdateResult r = p.state == UpdateState::UpdateAvailable ? release : UpdateResult{};
    r.state = p.state;
    update::OVCheckUpdateWindowController wc(r, sources);
    // With a 1 ms fade, the 100 ms wait below lets the window finish appearing before it is
    // grabbed.
    wc.setFadeDurationForTesting(1);
    wc.showWindow();
    settleScreens(100);
    ok &= saveScreen(wc.window(), out, QLatin1String(p.name));
    wc.closeWindow();
  }
  return ok;
}
