// SPDX-License-Identifier: GPL-3.0-or-later
#include "menubar/UsageIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace twinsift::menubar {

// Paints a usage level as a ring and packs the drawing at six sizes into one icon. icon() calls
// pixmap() once per size, and pixmap() takes the arc's length from the used percent and its colour
// from color(). Stroke widths follow the pixmap's edge, with lower limits for small sizes.
QColor UsageIcon::color(bool warning) { return warning ? QColor(226, 62, 54) : QColor(44, 185, 89); }

QPixmap UsageIcon::pixmap(const UsageLevel& level, int size, qreal dpr) {
  // Painting is done in device pixels and dpr is only set at the end: size 22 at 1.5 gives 33
  // pixels. The lower limit of 1 keeps a zero size paintable.
  const int device = std::max(1, static_cast<int>(std::ceil(size * dpr)));
  QPixmap pm(device, device);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal s = device;
  const qreal width = std::max<qreal>(2.0, s * 0.2);
  // Half a stroke lies outside its rectangle, so the margin must exceed the outline's overhang: at
  // 100 pixels it is 4 against 3.
  const qreal inset = width / 2 + std::max<qreal>(1.0, s * 0.04);
  const QRectF ring(inset, inset, s - 2 * inset, s - 2 * inset);
  // The outline reads on light panels, the track on dark ones.
  p.setPen(QPen(QColor(20, 28, 40, 200), width + std::max<qreal>(1.5, s * 0.06)));
  p.drawEllipse(ring);
  p.setPen(QPen(QColor(235, 238, 243), width));
  p.drawEllipse(ring);
  const int used = std::clamp(level.used, 0, 100);
  if (used > 0) {
    p.setPen(QPen(color(level.warning), width, Qt::SolidLine, Qt::FlatCap));
    // Qt counts sixteenths of a degree, counter-clockwise from three o'clock: 90 * 16 is the top,
    // and 25 percent gives -1440, a clockwise quarter turn.
    p.drawArc(ring, 90 * 16, -used * 360 * 16 / 100);
  }
  if (level.warning) {
    const qreal r = std::max<qreal>(1.5, s * 0.12);
    p.setPen(QPen(QColor(20, 28, 40, 200), std::max<qreal>(1.0, s * 0.03)));
    p.setBrush(color(true));
    p.drawEllipse(QPointF(s / 2, s / 2), r, r);
  }
  p.end();
  pm.setDevicePixelRatio(dpr);
  return pm;
}

QIcon UsageIcon::icon(const UsageLevel& level, qreal dpr) {
  QIcon icon;
  for (int size : {16, 22, 24, 32, 48, 64}) icon.addPixmap(pixmap(level, size, dpr));
  return icon;
}

}  // namespace twinsift::menubar
