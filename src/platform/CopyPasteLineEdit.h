// SPDX-License-Identifier: GPL-3.0-or-later
// A line edit with the edit shortcuts that every text field of the
// application has: Control+X, C, V and A cut, copy, paste and select all in
// the window's focused widget, before any menu or window shortcut sees the
// keys. Only exactly Control (no Shift, Alt, Meta or keypad) counts, so
// Control+Shift+V and the like go on to QLineEdit's own handling. Undo and
// redo are the application's (MyNSApplication). Use it for promoted
// QLineEdits in interface files.
#pragma once

#include <QLineEdit>

class QKeyEvent;

namespace twinsift::platform {

class CopyPasteLineEdit : public QLineEdit {
  Q_OBJECT

 public:
  using QLineEdit::QLineEdit;

  // Sends the edit action of `event` to the focused widget of `field`'s
  // window (else to `field`), with `field` as the sender. True when the key
  // is one of the four and the focused widget has that action.
  static bool performKeyEquivalent(QWidget* field, const QKeyEvent* event);
  // The action slot ("cut", "copy", "paste", "selectAll") of a key event,
  // or nullptr when the handler does not take it.
  static const char* editActionFor(const QKeyEvent* event);

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace twinsift::platform
