// SPDX-License-Identifier: GPL-3.0-or-later
// A file-system reference: the path's bytes, taken as they are (file names
// on Linux need not be UTF-8). Nothing is checked when one is made; a
// reference to a missing or unreadable path fails where it is opened, and
// callers treat that path as unreadable. An empty path makes an empty
// reference that opens nothing.
#pragma once

#include <string>
#include <string_view>

namespace twinsift::util {

struct FSRef {
  std::string path;
  bool empty() const { return path.empty(); }
  bool operator==(const FSRef&) const = default;
};

inline FSRef fsref(std::string_view path) { return FSRef{std::string(path)}; }

}  // namespace twinsift::util
