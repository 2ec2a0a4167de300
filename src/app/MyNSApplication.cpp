// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/MyNSApplication.h"

#include <QKeyEvent>
#include <QMetaMethod>
#include <QWidget>

namespace twinsift::app {

MyNSApplication::MyNSApplication(int& argc, char** argv) : QApplication(argc, argv) {}

const char* MyNSApplication::editActionForKey(const QKeyEvent& event) {
  // Keypad counts as a modifier: Control with a keypad key is no shortcut.
  constexpr Qt::KeyboardModifiers kMask =
      Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier | Qt::KeypadModifier;
  const Qt::KeyboardModifiers m = event.modifiers() & kMask;
  // key() names the key as if unshifted and without Control ("ignoring
  // modifiers", already case-folded), so x and X are both Key_X.
  if (m == Qt::ControlModifier) {
    switch (event.key()) {
      case Qt::Key_X: return "cut";
      case Qt::Key_C: return "copy";
      case Qt::Key_V: return "paste";
      case Qt::Key_Z: return "undo";
      case Qt::Key_A: return "selectAll";
      default: return nullptr;
    }
  }
  if (m == (Qt::ControlModifier | Qt::ShiftModifier) && event.key() == Qt::Key_Z) return "redo";
  return nullptr;
}

bool MyNSApplication::sendAction(QWidget* target, const char* action) {
  const QByteArray signature = QByteArray(action) + "()";
  for (QWidget* w = target; w; w = w->parentWidget()) {
    const int index = w->metaObject()->indexOfSlot(signature.constData());
    if (index < 0) continue;
    QMetaMethod slot = w->metaObject()->method(index);
    if (slot.access() != QMetaMethod::Public) continue;
    return slot.invoke(w, Qt::DirectConnection);
  }
  return false;
}

bool MyNSApplication::notify(QObject* receiver, QEvent* event) {
  // A key press reaches notify() once for the window and once for the
  // widget it is meant for (the focus widget, or an open popup); act on
  // the widget only.
  if (event->type() == QEvent::KeyPress && receiver->isWidgetType()) {
    const char* action = editActionForKey(*static_cast<QKeyEvent*>(event));
    if (action && sendAction(static_cast<QWidget*>(receiver), action)) {
      event->accept();
      return true;
    }
  }
  return QApplication::notify(receiver, event);
}

}  // namespace twinsift::app
