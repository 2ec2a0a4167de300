// SPDX-License-Identifier: GPL-3.0-or-later
#include "largefiles/OVProgressView.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace twinsift::large {
namespace {
void roundedFill(QWidget* widget, qreal radius, const QColor& color) {
  QPainter painter(widget);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(widget->rect()).adjusted(1, 1, -1, -1), radius, radius);
  painter.fillPath(path, color);
}
}  // namespace

NSProgressBar::NSProgressBar(QWidget* parent) : QWidget(parent) {}

void NSProgressBar::paintEvent(QPaintEvent*) { roundedFill(this, 4, QColor(100, 119, 255)); }

OVProgressView::OVProgressView(const QRect& frame, QWidget* parent)
    : QWidget(parent), m_pProgress1(new NSProgressBar(this)) {
  setGeometry(frame);
  m_pProgress1->setGeometry(0, 0, 0, 3);
}

void OVProgressView::changeProgressValue(float value) {
  m_value = value;
  const int fullWidth = width();
  const auto w = static_cast<float>(static_cast<double>(fullWidth) * value / 100.0);
  const int barWidth = w > static_cast<float>(fullWidth - 1) ? fullWidth : static_cast<int>(std::max(w, 10.0f));
  m_pProgress1->setGeometry(0, 0, barWidth, 3);
  m_pProgress1->update();
  update();
}

void OVProgressView::paintEvent(QPaintEvent*) { roundedFill(this, 2, QColor(218, 223, 255)); }

void OVProgressView::resizeEvent(QResizeEvent*) { changeProgressValue(m_value); }

}  // namespace twinsift::large
