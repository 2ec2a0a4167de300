// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/Padlock.h"

#include "platform/NotificationCenter.h"
#include "removal/OvAuthorization.h"
#include "util/UtilityObject.h"
#include "widgets/TCImageButton.h"

namespace twinsift::widgets::padlock {

// Keeps a padlock button, the shared isOpenLocked flag and the authorization session in step.
// toggle() takes the button's checked state as the wish, opens or closes the session and stores
// the outcome in the flag; draw() then reads that flag alone.
void draw(TCImageButton* button) {
  if (!button) return;
  if (util::UtilityObject::getMyObject().isOpenLocked()) {
    button->setImageFromFileNormalName("ic_unlock", "ic_unlock_press", "ic_unlock_hover", "ic_unlock_disable");
    button->setChecked(true);
  } else {
    button->setImageFromFileNormalName("ic_lock", "ic_lock_press", "ic_lock_hover", "ic_lock_disable");
    button->setChecked(false);
  }
}

bool toggle(TCImageButton* button) {
  auto& session = removal::OvAuthorization::shareOvAuthorization();
  auto& shared = util::UtilityObject::getMyObject();
  bool granted = true;
  if (button->isChecked()) {
    granted = session.allocAuthorization();
    shared.setIsOpenLocked(granted);
  } else {
    session.freeAuthorization();
    shared.setIsOpenLocked(false);
  }
  // After a refusal the flag is false, so this unchecks the button again. The notice follows once
  // flag and button are settled.
  draw(button);
  platform::NotificationCenter::defaultCenter().post("changeLockState");
  return granted;
}

}  // namespace twinsift::widgets::padlock
