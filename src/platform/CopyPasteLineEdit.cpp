// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/CopyPasteLineEdit.h"

#include <QApplication>
#include <QKeyEvent>

namespace twinsift::platform {

const char* CopyPasteLineEdit::editActionFor(const QKeyEvent* event) {
  // Qt gives the key without modifiers as key(); with the exact-modifier
  // rule a shifted (upper-case) letter never gets here.
  if (event->modifiers() != Qt::ControlModifier) return nullptr;
  switch (event->key()) {
    case Qt::Key_X:
      return "cut";
    case Qt::Key_C:
      return "copy";
    case Qt::Key_V:
      return "paste";
    case Qt::Key_A:
      return "selectAll";
    default:
      return nullptr;
  }
}

bool CopyPasteLineEdit::performKeyEquivalent(QWidget* field, const QKeyEvent* event) {
  const char* action = editActionFor(event);
  if (!action || !field) return false;
  QWidget* target = field->window()->focusWidget();
  if (!target) target = field;
  return QMetaObject::invokeMethod(target, action, Qt::DirectConnection);
}

bool CopyPasteLineEdit::event(QEvent* event) {
  // Claiming the keys here keeps menu and window shortcuts off them.
  if (event->type() == QEvent::ShortcutOverride && editActionFor(static_cast<QKeyEvent*>(event))) {
    event->accept();
    return true;
  }
  return QLineEdit::event(event);
}

void CopyPasteLineEdit::keyPressEvent(QKeyEvent* event) {
  if (performKeyEquivalent(this, event)) {
    event->accept();
    return;
  }
  QLineEdit::keyPressEvent(event);
}

}  // namespace twinsift::platform
