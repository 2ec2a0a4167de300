// SPDX-License-Identifier: GPL-3.0-or-later
// The administrator padlock, drawn and driven alike on every screen that
// shows one: open while the process holds the administrator session
// (UtilityObject::isOpenLocked), switched by a click, and every padlock
// redrawn after a change ("changeLockState").
#pragma once

namespace twinsift::widgets {

class TCImageButton;

namespace padlock {

// The images and the checked state of `button` from the session's state.
void draw(TCImageButton* button);

// After a click on `button`: opens the session when the button asks for it
// (blocks while the password is asked), else closes it; draws the button and
// posts "changeLockState". false when opening was asked for and refused.
bool toggle(TCImageButton* button);

}  // namespace padlock
}  // namespace twinsift::widgets
