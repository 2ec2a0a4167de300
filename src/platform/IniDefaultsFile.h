// SPDX-License-Identifier: GPL-3.0-or-later
// The user-defaults file read without Qt, for the command-line tool: the
// [General] section of the INI file the application's QSettings writes
// ($XDG_CONFIG_HOME/Twinsift/Twinsift.conf). Values are taken as the text
// they are stored as ("true", "1", "0.1"), which UserDefaults' typed getters
// convert; a quoted value loses its quotes and escapes. Values in Qt's own
// @Variant() form read as that text (and convert to 0).
#pragma once

#include <string>

#include "platform/UserDefaults.h"

namespace twinsift::platform {

// The per-user file.
std::string defaultsFilePath();

// Writes every value of the file at `filePath` into `into`; a missing or
// unreadable file adds nothing. The file itself is never written.
void readIniDefaults(const std::string& filePath, DefaultsBackend& into);

}  // namespace twinsift::platform
