// SPDX-License-Identifier: GPL-3.0-or-later
// The kernel's mount table of this process, as /proc/self/mountinfo gives it.
//
// One line per mount:
//   ID PARENT MAJ:MIN ROOT MOUNTPOINT OPTS [optional fields...] - FSTYPE SOURCE SUPEROPTS
// ROOT, MOUNTPOINT and SOURCE escape space, tab, newline and backslash as
// three-digit octal (\040, \011, \012, \134); the parser undoes that, so the
// fields hold the path bytes as the kernel knows them (not necessarily UTF-8).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace twinsift::platform {

struct MountEntry {
  int mountId = 0;
  int parentId = 0;
  unsigned major = 0;
  unsigned minor = 0;
  std::string root;        // the part of the file system that is mounted ("/" unless a bind)
  std::string mountPoint;  // where, in this process's namespace
  std::string options;     // per-mount options (rw, nosuid, ...)
  std::vector<std::string> optionalFields;  // shared:N, master:N, ...
  std::string fsType;      // "ext4", "fuse.sshfs", ...
  std::string source;      // "/dev/sdb1", "server:/export", "tmpfs", ...
  std::string superOptions;

  bool operator==(const MountEntry&) const = default;
};

inline constexpr const char* kMountInfoPath = "/proc/self/mountinfo";

// Undoes the kernel's octal escapes (\ooo); anything else stays as it is.
std::string unescapeMountField(std::string_view field);

// One line (without its newline); nullopt for a line that is not well formed.
std::optional<MountEntry> parseMountInfoLine(std::string_view line);
// Every well-formed line of a whole file's text, in the kernel's order.
std::vector<MountEntry> parseMountInfo(std::string_view text);

// Reads and parses the table at `path`; false (and `out` untouched) when the
// file cannot be read.
bool readMountTable(std::vector<MountEntry>& out, const std::string& path = kMountInfoPath);
// The same from an open descriptor (rewound to the start first).
bool readMountTable(std::vector<MountEntry>& out, int fd);

}  // namespace twinsift::platform
