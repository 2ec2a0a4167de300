// SPDX-License-Identifier: GPL-3.0-or-later
// One application bundle (a folder named *.app in any letter case), compared
// with other bundles as a whole.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dupengine/fileAttrbItem.h"
#include "removal/ItemIdentity.h"

namespace twinsift::dup {

struct AppAttrbItem {
  std::vector<FileItemPtr> AllFileInDirectory;  // every non-folder item inside
  uint64_t DirectorySize = 0;                   // sum of their sizes
  std::string DirectoryPathName;                // the bundle's full path
  std::string DirectoryName;                    // its last path component
  removal::ItemIdentity identity;               // what the search saw of the bundle folder
  std::string removalPath;                      // where it is, as the walk resolved it; "" = DirectoryPathName
};

using AppItemPtr = std::shared_ptr<AppAttrbItem>;

}  // namespace twinsift::dup
