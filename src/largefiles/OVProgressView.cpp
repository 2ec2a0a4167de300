// SPDX-License-Identifier: GPL-3.0-or-later
#include "largefiles/OVProgressView.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace twinsift::large {

namespace {
// Draws a progress bar as two nested widgets: the outer one paints the pale track, its child the
// filled part, both through one helper. The outer widget holds the value and layoutBar turns it
// into the child's width, so a new value and a resize both go through layoutBar to stay in step.
void fillRounded(QWidget* w, const QColor& color, qreal radius) {
  QPainter p(w);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = QRectF(w->rect()).adjusted(1, 1, -1, -1);
  if (r.isEmpty()) return;
  // Caps the radius at half the shorter side: a widget 6 high leaves 4 after the inset, so a
  // radius of 4 becomes 2.
  const qreal rr = std::min({radius, r.height() / 2, r.width() / 2});
  QPainterPath path;
  path.addRoundedRect(r, rr, rr);
  p.fillPath(path, color);
}
}  // namespace

NSProgressBar::NSProgressBar(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

void NSProgressBar::paintEvent(QPaintEvent*) { fillRounded(this, QColor(100, 119, 255), 4); }

OVProgressView::OVProgressView(const QRect& frame, QWidget* parent) : QWidget(parent) {
  if (!frame.isNull()) setGeometry(frame);
  m_pProgress1 = new NSProgressBar(this);
  layoutBar();
}

float OVProgressView::barWidth(float value, float width) {
  const float w = static_cast<float>(static_cast<double>(width) * value / 100.0);
  // Snaps to full within the last point: on a 440 track, 99.8 gives 439.12 and returns 440, while
  // 99 stays 435.6.
  if (w > width - 1) return width;
  return std::max(w, 10.0f);
}

void OVProgressView::changeProgressValue(float value) {
  m_value = value;
  layoutBar();
  update();
  m_pProgress1->update();
}

void OVProgressView::layoutBar() {
  // The bar runs the height of the track, so that it sits on it.
  const int width = static_cast<int>(std::lround(barWidth(m_value, static_cast<float>(this->width()))));
  m_pProgress1->setGeometry(0, 0, width, height());
}

void OVProgressView::resizeEvent(QResizeEvent*) { layoutBar(); }

void OVProgressView::paintEvent(QPaintEvent*) { fillRounded(this, QColor(218, 223, 255), 2); }

}  // namespace twinsift::large
