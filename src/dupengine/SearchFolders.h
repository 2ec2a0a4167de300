// SPDX-License-Identifier: GPL-3.0-or-later
// The folders of one duplicate search, some of them marked as reference
// folders: their files are compared like any other but never chosen for a
// removal.
#pragma once

#include <string>
#include <vector>

namespace twinsift::dup {

struct SearchFolder {
  std::string path;  // absolute, bytes as on disk
  bool reference = false;
};

class SearchFolders {
 public:
  SearchFolders() = default;
  explicit SearchFolders(std::vector<SearchFolder> folders);

  const std::vector<SearchFolder>& folders() const { return m_folders; }

  // The folders to walk, in the given order: a folder that is (by its real
  // path) the same as an earlier one or lies inside another chosen folder is
  // left out, since walking the outer one meets it. A folder whose real path
  // cannot be found keeps its place (the walk says why it cannot be read).
  std::vector<std::string> walkRoots() const;

  // True when a file found at `path` (as shown) or `realPath` (where it is,
  // "" = `path`) lies in a reference folder.
  bool isReference(const std::string& path, const std::string& realPath) const;
  bool hasReference() const;

  // True when `path` is `folder` or lies below it (by the text of the paths).
  static bool isInside(const std::string& path, const std::string& folder);

 private:
  std::vector<SearchFolder> m_folders;
  std::vector<std::string> m_real;  // m_folders' real paths ("" when unknown)
};

}  // namespace twinsift::dup
