// SPDX-License-Identifier: GPL-3.0-or-later
#include "dupengine/RemovalCopy.h"

#include "dupengine/AppAttrbItem.h"
#include "dupengine/FindDuplicateApp.h"

namespace twinsift::dup {

removal::DuplicateRemover::Copy copyForRemoval(const SimpleNodeData& leaf) {
  removal::DuplicateRemover::Copy copy;
  copy.path = leaf.name;
  copy.removalPath = leaf.removalPath;
  copy.identity = leaf.identity;
  copy.size = leaf.fileSize;
  copy.reference = leaf.reference;
  if (auto bundle = leaf.bundle) {
    // A bundle is a copy only with everything it held when the search listed it.
    copy.contentsChanged = [bundle](const std::string& path) {
      return FindDuplicateApp::changedSinceSearch(*bundle, path);
    };
  }
  return copy;
}

}  // namespace twinsift::dup
