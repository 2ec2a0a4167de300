// SPDX-License-Identifier: GPL-3.0-or-later
// The duplicate search's exclusions in the settings ("TWDuplicateExclusions"):
// a list of glob patterns (dup::ExclusionList says how they match), stored
// as one string, an entry a line. An entry's '%', control characters and
// bytes above 0x7e are written as %XX, so that any bytes (a name that is not
// UTF-8, a line feed) come back the same from the text of the settings file.
#pragma once

#include <string>
#include <vector>

namespace twinsift::settings {

std::vector<std::string> duplicateExclusions();
// Stores the list and writes the settings file; empty entries are dropped.
void setDuplicateExclusions(const std::vector<std::string>& patterns);

// The stored form and back.
std::string encodeExclusions(const std::vector<std::string>& patterns);
std::vector<std::string> decodeExclusions(const std::string& stored);

}  // namespace twinsift::settings
