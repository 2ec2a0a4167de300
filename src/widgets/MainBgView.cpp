// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/MainBgView.h"

#include <QPaintEvent>
#include <QPainter>

namespace twinsift::widgets {

// Paints a flat pale background; auto-fill stays off because paintEvent() itself covers the
// exposed rectangle with an opaque colour.
MainBgView::MainBgView(QWidget* parent) : QWidget(parent) { setAutoFillBackground(false); }

void MainBgView::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  p.fillRect(event->rect(), QColor(245, 247, 250));
}

}  // namespace twinsift::widgets
