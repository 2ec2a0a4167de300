// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/CustomHeaderCell.h"

#include <QPainter>
#include <QPainterPath>

namespace twinsift::widgets {

// Paints a column header in two separate steps, the cell with its title and the sort triangle on
// top. The stored priority decides how much room the title leaves for the triangle, while the
// triangle's direction and colour come from the arguments of its own draw call.
CustomHeaderCell::CustomHeaderCell(QString title) : m_title(std::move(title)) {}

QColor CustomHeaderCell::titleColor() const {
  return m_title.contains(QLatin1String("Name")) ? QColor(48, 44, 72) : QColor(110, 107, 126);
}

void CustomHeaderCell::drawWithFrame(QPainter& p, const QRect& frame) const {
  const int x = frame.x(), y = frame.y(), w = frame.width(), h = frame.height();
  p.fillRect(frame, Qt::white);
  p.save();
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(QColor(218, 223, 255));
  if (w > 40) p.drawLine(x, y + 3, x, y + h - 4);
  p.drawLine(x, y + h - 1, x + w, y + h - 1);
  p.restore();
  QFont f = p.font();
  f.setPixelSize(12);
  p.setFont(f);
  p.setPen(titleColor());
  // A nonzero priority keeps 14 pixels free on the right, enough for the triangle, which starts 12
  // pixels from the edge.
  const QRect text = _priority != 0 ? frame.adjusted(8, 0, -14, 0) : frame.adjusted(5, 0, -8, 0);
  p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, p.fontMetrics().elidedText(m_title, Qt::ElideRight, text.width()));
}

void CustomHeaderCell::drawSortIndicatorWithFrame(QPainter& p, const QRect& frame, bool ascending, long priority) const {
  // QRect::right() is one less than the true edge, hence the 1: a frame at 0 of width 100 puts the
  // triangle from 88 to 96.
  const double left = frame.right() + 1 - 12;
  const double y = frame.y(), h = frame.height();
  QPainterPath tri;
  if (ascending) {
    // Base below, apex above.
    const double base = y + h / 2 + 3.5;
    tri.moveTo(left, base);
    tri.lineTo(left + 8, base);
    tri.lineTo(left + 4, base - 7);
  } else {
    const double base = y + h / 2 - 3.5;
    tri.moveTo(left, base);
    tri.lineTo(left + 8, base);
    tri.lineTo(left + 4, base + 7);
  }
  tri.closeSubpath();
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  // White on the white header hides the triangle when the priority is 0.
  p.fillPath(tri, priority != 0 ? QColor(160, 172, 255) : QColor(Qt::white));
  p.restore();
}

void CustomHeaderCell::setSortAscending(bool ascending, long priority) {
  _ascending = ascending;
  _priority = priority;
}

}  // namespace twinsift::widgets
