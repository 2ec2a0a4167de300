// SPDX-License-Identifier: GPL-3.0-or-later
// What the removal of a duplicate copy does with it.
//
//   Delete    removes it for good (with the administrator fallback)
//   Trash     moves it to the trash of its volume (Trash.h): it can be
//             restored, and frees nothing until the trash is emptied
//   HardLink  replaces it with a hard link of the copy kept: every path
//             still reads the same bytes, the copy's blocks are freed
//   Clone     lets it share the kept copy's blocks (copy-on-write, btrfs and
//             XFS): it stays a file of its own, its blocks are freed
#pragma once

#include <optional>
#include <string>

namespace twinsift::removal {

enum class RemovalMode { Delete, Trash, HardLink, Clone };

// The name stored in the settings and taken by the command line: "delete",
// "trash", "link", "clone".
const char* removalModeName(RemovalMode mode);
std::optional<RemovalMode> removalModeNamed(const std::string& name);

}  // namespace twinsift::removal
