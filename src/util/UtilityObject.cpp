// SPDX-License-Identifier: GPL-3.0-or-later
#include "util/UtilityObject.h"

namespace twinsift::util {

// Creates the shared instance on the first call and never deletes it, so the reference stays valid
// until exit.
UtilityObject& UtilityObject::getMyObject() {
  static UtilityObject* object = new UtilityObject;
  return *object;
}

}  // namespace twinsift::util
