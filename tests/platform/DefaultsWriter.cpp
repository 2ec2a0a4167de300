// SPDX-License-Identifier: GPL-3.0-or-later
// defaults_writer FILE: writes a few settings through the application's
// accessors into FILE and ends, as a run of the application would.
#include "platform/QtDefaultsBackend.h"
#include "settings/DefaultsKeys.h"
#include "settings/PreferenceViewController.h"

using namespace twinsift;

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  platform::installDefaultsBackend(argv[1]);
  using settings::PreferenceViewController;
  PreferenceViewController::setUserTrashClicked(true);
  PreferenceViewController::setSystemCashesClicked(0LL);
  PreferenceViewController::setHiddenStatusItem(true);
  PreferenceViewController::setLastClickRow(7LL);
  auto& d = platform::UserDefaults::standardUserDefaults();
  d.setFloat(settings::keys::kSpaceAlarm, 0.25f);
  d.setInteger(settings::keys::kDuplicatesUnit, 3);
  d.setString(settings::keys::kFade, "YES");
  d.setBool(settings::keys::kHidenDuplication, true);
  d.setString("TestText", "a, b=c");  // INI's list and key syntax in a value
  return d.synchronize() ? 0 : 1;
}
