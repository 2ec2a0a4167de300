// SPDX-License-Identifier: GPL-3.0-or-later
// The application object. Besides being the QApplication, it gives every
// widget the same edit shortcuts: Control with x, c, v, z, a runs cut, copy,
// paste, undo and select-all, and Control+Shift+Z runs redo, on the widget
// with the keyboard focus (or the nearest of its parents that has the slot).
// The key is consumed only when a widget took the action; every other event
// is delivered as usual.
#pragma once

#include <QApplication>

class QKeyEvent;
class QWidget;

namespace twinsift::app {

class MyNSApplication final : public QApplication {
  Q_OBJECT
 public:
  MyNSApplication(int& argc, char** argv);

  bool notify(QObject* receiver, QEvent* event) override;

  // The edit slot a key press asks for ("cut", ..., "redo"), or nullptr.
  static const char* editActionForKey(const QKeyEvent& event);
  // Invokes the public slot `action` on `target` or its nearest parent that
  // has one; true when one did.
  static bool sendAction(QWidget* target, const char* action);
};

}  // namespace twinsift::app
