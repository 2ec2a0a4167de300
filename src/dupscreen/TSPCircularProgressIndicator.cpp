// SPDX-License-Identifier: GPL-3.0-or-later
#include "dupscreen/TSPCircularProgressIndicator.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace twinsift::dupscreen {

// Paints a circular progress gauge from a stored end angle, ring thickness and text. The setters
// only store a value and call update(), so painting happens later in paintEvent, which draws back
// to front: disc, ring track, arc, text.
TSPCircularProgressIndicator::TSPCircularProgressIndicator(QWidget* parent) : QWidget(parent) {}

void TSPCircularProgressIndicator::setDoubleValue(double v) {
  // The angle carries an offset of 90 that paintEvent takes off again: with a maximum of 100, v =
  // 25 gives 3.6 * 25 + 90 = 180, a sweep of 90 degrees.
  m_doubleValue = v == 0 ? 90 : 360.0 / m_maxValue * v + 90;
  update();
}

void TSPCircularProgressIndicator::setThickness(double t) {
  m_thickness = t;
  update();
}

void TSPCircularProgressIndicator::setProgressText(const QString& text) {
  m_progressText = text;
  update();
}

void TSPCircularProgressIndicator::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double side = std::min(width(), height());
  const double r = side / 2;
  const QPointF c(width() / 2.0, height() / 2.0);
  const double inner = r - m_thickness;

  // Disc with a faint edge.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(236, 240, 246));
  p.drawEllipse(c, r, r);
  p.setBrush(Qt::white);
  p.drawEllipse(c, r - 1, r - 1);

  // The ring track, shaded on its inner side.
  QPainterPath ring;
  ring.addEllipse(c, r - 1, r - 1);
  QPainterPath hole;
  hole.addEllipse(c, inner, inner);
  ring = ring.subtracted(hole);
  QRadialGradient shade(c, r);
  // Stops are fractions of r: with r = 100 and a thickness of 10 they lie at 0.9, 0.92 and 1.0, so
  // the darker shade fades within two pixels.
  shade.setColorAt(inner / r, QColor(225, 231, 239));
  shade.setColorAt((inner + 2) / r, QColor(238, 242, 247));
  shade.setColorAt(1.0, QColor(241, 244, 249));
  p.fillPath(ring, shade);

  // The arc, clockwise from the top.
  const double span = m_doubleValue - 90;
  if (span > 0) {
    // A pen is centred on its path, so the arc runs along the ring's middle: from 90 to 99, mid is
    // 94.5 and w is 9.
    const double mid = (r - 1 + inner) / 2;
    const double w = r - 1 - inner;
    QPen pen(QColor(100, 119, 255), w, Qt::SolidLine, m_roundedHead ? Qt::RoundCap : Qt::FlatCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const QRectF arcRect(c.x() - mid, c.y() - mid, 2 * mid, 2 * mid);
    // Qt counts in sixteenths of a degree from three o'clock, counterclockwise; 90 * 16 is the top
    // and the minus sign turns clockwise. The cap stops at one full turn.
    p.drawArc(arcRect, 90 * 16, -static_cast<int>(std::min(span, 360.0) * 16));
  }

  if (m_showText && !m_progressText.isEmpty()) {
    QFont f(QStringLiteral("Helvetica Neue"));
    f.setWeight(QFont::Light);
    f.setPixelSize(40);
    p.setFont(f);
    p.setPen(QColor(100, 119, 255));
    p.drawText(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), Qt::AlignCenter, m_progressText);
  }
}

}  // namespace twinsift::dupscreen
