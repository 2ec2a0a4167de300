// SPDX-License-Identifier: GPL-3.0-or-later
// A leaf of the duplicate result tree as the removal needs it: what the
// search saw of the copy and where it is.
#pragma once

#include "dupengine/SimpleNodeData.h"
#include "removal/DuplicateRemover.h"

namespace twinsift::dup {

removal::DuplicateRemover::Copy copyForRemoval(const SimpleNodeData& leaf);

}  // namespace twinsift::dup
