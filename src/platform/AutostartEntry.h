// SPDX-License-Identifier: GPL-3.0-or-later
// Starting Twinsift at login, the XDG autostart way: the desktop entry
// $XDG_CONFIG_HOME/autostart/twinsift.desktop, made from the launcher's
// template (data/desktop/org.twinsift.Twinsift.desktop.in) with Exec= the
// program's absolute path, quoted, and X-GNOME-Autostart-enabled=true.
//
// An entry of the same name in an autostart folder of $XDG_CONFIG_DIRS
// (/etc/xdg by default) starts the program for every user; the user's own
// entry overrides it. So switching off removes the user's entry, or, while
// such a system-wide entry exists, writes it with Hidden=true.
//
// The file is written through QSaveFile (whole or not at all). Nothing is
// cached: the answers follow the environment and the files at each call.
#pragma once

#include <string>
#include <vector>

namespace twinsift::platform {

class AutostartEntry {
 public:
  // The entry for `program` (an absolute path); empty: the running program.
  explicit AutostartEntry(std::string program = {});

  const std::string& program() const { return m_program; }
  // $XDG_CONFIG_HOME/autostart/twinsift.desktop
  static std::string userPath();
  // <each folder of $XDG_CONFIG_DIRS>/autostart/twinsift.desktop, first wins.
  static std::vector<std::string> systemPaths();

  // Whether the session starts Twinsift at login: the user's entry when it
  // exists (not Hidden=true, not X-GNOME-Autostart-enabled=false), else the
  // first system-wide one.
  static bool isEnabled();

  // Writes or withdraws the user's entry. False, with a sentence for the
  // user in `error`, when the folder or the file could not be written or
  // removed, or the program's path cannot be written in an entry (see
  // execValue()).
  bool setEnabled(bool on, std::string* error = nullptr) const;

  // The entry's text for `program`; Hidden=true added when `hidden`.
  static bool entryText(const std::string& program, bool hidden, std::string* text);
  // The Exec value that runs `program` without arguments: the path in
  // double quotes, with ", `, $ and \ escaped as the Desktop Entry rules
  // ask (a backslash twice over, as the string escapes come first). False
  // when the path cannot be written in an entry: not absolute, not UTF-8,
  // a control character, or a % (GLib cannot start "%%" in a program path).
  static bool execValue(const std::string& program, std::string* value);

 private:
  std::string m_program;
};

}  // namespace twinsift::platform
