// SPDX-License-Identifier: GPL-3.0-or-later
// What a duplicate search never enters nor lists: folders and glob patterns.
//
// Every entry is an fnmatch(3) pattern, matched as bytes (in the "C" locale,
// whatever the program's locale, so that names that are not UTF-8 match like
// any other) against
//   - the entry's name ("*.tmp", "node_modules", "Cache*"), and
//   - its whole path, where a pattern that matches a leading part of the
//     path matches everything below it too (FNM_LEADING_DIR): "/home/u/big"
//     keeps that folder and all in it out, "/srv/*/cache" every such folder.
// No flag makes '/' or a leading '.' special: "*" matches across folders in
// a path. A folder added as such is stored with the glob characters of its
// path escaped (folderPattern()), so that it matches only itself.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace twinsift::dup {

class ExclusionList {
 public:
  ExclusionList() = default;
  explicit ExclusionList(std::vector<std::string> patterns);

  const std::vector<std::string>& patterns() const { return m_patterns; }
  bool empty() const { return m_patterns.empty(); }

  // True when the entry `name` at `path` is excluded. Thread-safe.
  bool excludes(std::string_view name, const std::string& path) const;
  // The same for a path alone (its last component is the name).
  bool excludesPath(const std::string& path) const;

  // The pattern that stands for exactly the folder `path`: its `*`, `?`,
  // `[` and `\` escaped with a backslash.
  static std::string folderPattern(const std::string& path);
  // True for a pattern folderPattern() made: an absolute path without any
  // unescaped glob character.
  static bool isFolderPattern(const std::string& pattern);

 private:
  std::vector<std::string> m_patterns;
};

}  // namespace twinsift::dup
