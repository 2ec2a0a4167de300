// SPDX-License-Identifier: GPL-3.0-or-later
#include "prefs/TCTextLine.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include "platform/Workspace.h"

namespace twinsift::prefs {

TCTextLine::TCTextLine(QWidget* parent) : QLabel(parent) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
  setTextFormat(Qt::PlainText);
}

void TCTextLine::open() {
  if (!_openURL.empty()) platform::Workspace::openURL(_openURL);
}

void TCTextLine::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) open();
  QLabel::mousePressEvent(event);
  // A click on the link is not a drag of the window under it.
  event->accept();
}

void TCTextLine::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
    open();
    return;
  }
  QLabel::keyPressEvent(event);
}

}  // namespace twinsift::prefs
