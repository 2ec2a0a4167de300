// SPDX-License-Identifier: GPL-3.0-or-later
// The preferences window's two panes and the About window.
#include <QAction>
#include <QDialog>
#include <QMainWindow>

#include "Screens.h"
#include "prefs/AppPrefsWindowController.h"
#include "prefs/TCPreferenceWindowController.h"

using namespace twinsift;

// Shows the shared preferences window, saves its first pane, switches to the second and saves
// that, then does the same for a separate About window. A failed save does not stop the later
// ones; it only makes the result false.
bool renderPreferences(const QString& out) {
  auto& prefs = prefs::AppPrefsWindowController::sharedPrefsWindowController();
  prefs.showWindow();
  prefs.setCrossFade(false);  // drawn at once, not part-way through a fade
  prefs.displayViewForIdentifier(QStringLiteral("preferences"), true);
  prefs.setSelectedItemIdentifier(QStringLiteral("preferences"));
  bool ok = saveScreen(prefs.window(), out, QStringLiteral("17-preferences.png"));
  // Triggering the toolbar action switches panes the way a user's click does.
  prefs.toolbarItem(QStringLiteral("duplicates_file"))->trigger();
  ok &= saveScreen(prefs.window(), out, QStringLiteral("17-preferences-duplicates.png"));
  prefs.window()->close();

  prefs::TCPreferenceWindowController about;
  about.showWindow();
  ok &= saveScreen(about.window(), out, QStringLiteral("18-about.png"));
  about.closeWindow();
  // Comes last because `prefs` refers to the shared controller.
  prefs::AppPrefsWindowController::releaseShared();
  return ok;
}
