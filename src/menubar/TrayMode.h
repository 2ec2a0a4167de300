// SPDX-License-Identifier: GPL-3.0-or-later
// How this desktop shows a tray icon. Qt picks its tray backend once per
// process, so the mode is decided once, at start:
//  - StatusNotifier: a StatusNotifierItem host is registered with
//    org.kde.StatusNotifierWatcher on the session bus (KDE, GNOME with the
//    AppIndicator extension, Wayland panels). The menu travels over dbusmenu,
//    which shows a QWidgetAction as its text only: the menu is plain actions.
//  - XEmbed: an X11 system tray (Xfce, MATE, Cinnamon, trayer ...). Qt draws
//    the menu itself: widget rows.
//  - None: no tray at all (plain GNOME, no display): the main window carries
//    the tray's commands, and closing it ends the application.
#pragma once

namespace twinsift::menubar {

enum class TrayMode { XEmbed, StatusNotifier, None };

TrayMode detectTrayMode();
const char* trayModeName(TrayMode mode);

}  // namespace twinsift::menubar
