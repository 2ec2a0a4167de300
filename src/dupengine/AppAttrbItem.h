// SPDX-License-Identifier: GPL-3.0-or-later
// One application bundle (a folder named *.app in any letter case), compared
// with other bundles as a whole, and what the search saw of it: enough to
// tell before a removal whether it still holds exactly that.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "removal/ItemIdentity.h"

namespace twinsift::dup {

// One entry below a bundle folder. The entries form a tree through their
// parent indices, so a deep tree costs one name per entry, not one path.
struct AppEntry {
  static constexpr uint32_t kInBundle = UINT32_MAX;  // parent of the bundle folder's own entries

  uint32_t parent = kInBundle;  // index of the folder entry it lies in
  std::string name;             // its name in that folder
  removal::ItemIdentity identity;
  std::string linkText;         // a link's text (links are never followed)
  uint64_t headCrc = 0;         // regular files: CRC-64 of the first KiB, 0 until computed
  uint64_t wholeCrc = 0;        // regular files: CRC-64 of the contents, 0 until computed
};

struct AppAttrbItem {
  // Every entry below the bundle folder (folders, empty ones too, files,
  // links and other items) in listing order: each folder's names sorted by
  // their bytes, each folder directly followed by what it holds. Two
  // listings of the same tree are therefore entry for entry the same.
  std::vector<AppEntry> AllFileInDirectory;
  uint64_t DirectorySize = 0;     // sum of the sizes of the entries that are not folders
  std::string DirectoryPathName;  // the bundle's full path
  std::string DirectoryName;      // its last path component
  removal::ItemIdentity identity;  // the bundle folder itself
  std::string removalPath;         // where it is, as the walk resolved it; "" = DirectoryPathName
  bool reference = false;          // it lies in a reference folder: never removed

  // The entry's path relative to the bundle folder ("Contents/MacOS/tool").
  std::string relativePath(size_t index) const {
    std::vector<uint32_t> chain;
    for (uint32_t i = static_cast<uint32_t>(index); i != AppEntry::kInBundle; i = AllFileInDirectory[i].parent)
      chain.push_back(i);
    std::string out;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      if (!out.empty()) out += '/';
      out += AllFileInDirectory[*it].name;
    }
    return out;
  }
};

using AppItemPtr = std::shared_ptr<AppAttrbItem>;

}  // namespace twinsift::dup
