// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/mainwindow/ToplineView.h"

#include <QPaintEvent>
#include <QPainter>

namespace twinsift::app {

// Paints a line one pixel high along the widget's bottom edge, from the left to the end of the
// repainted area.
ToplineView::ToplineView(QWidget* parent) : QWidget(parent) {}

void ToplineView::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  p.fillRect(QRect(0, height() - 1, event->rect().right() + 1, 1), QColor(231, 234, 242));
}

}  // namespace twinsift::app
