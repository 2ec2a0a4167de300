// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/DeleteKeyFilter.h"

#include <QKeyEvent>
#include <QWidget>

namespace twinsift::widgets {

// Watches the key presses of the widget that is also its parent, so the filter lives as long as
// the widget does. Events other than the two keys take their normal course.
DeleteKeyFilter::DeleteKeyFilter(QWidget* watched, std::function<void()> action)
    : QObject(watched), m_action(std::move(action)) {
  watched->installEventFilter(this);
}

bool DeleteKeyFilter::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Delete || key == Qt::Key_Backspace) {
      // The action must not be empty, since calling an empty std::function throws. Auto-repeated
      // presses run it again.
      m_action();
      return true;
    }
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace twinsift::widgets
