// SPDX-License-Identifier: GPL-3.0-or-later
#include "dupengine/RemovalCopy.h"

#include "dupengine/AppAttrbItem.h"

namespace twinsift::dup {

removal::DuplicateRemover::Copy copyForRemoval(const SimpleNodeData& leaf) {
  removal::DuplicateRemover::Copy copy;
  copy.path = leaf.name;
  copy.removalPath = leaf.removalPath;
  copy.identity = leaf.identity;
  return copy;
}

}  // namespace twinsift::dup
