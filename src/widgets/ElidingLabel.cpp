// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/ElidingLabel.h"

#include <QPainter>
#include <QStyle>

namespace twinsift::widgets {

// Cuts the text afresh to the contents width at every paint, so a resize needs no stored state,
// while the zero minimum width lets a layout shrink the label below its text.
QSize ElidingLabel::minimumSizeHint() const { return {0, QLabel::minimumSizeHint().height()}; }

QString ElidingLabel::shownText() const {
  return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

void ElidingLabel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  style()->drawItemText(&p, contentsRect(), static_cast<int>(alignment()) | Qt::TextSingleLine, palette(), isEnabled(),
                        shownText(), foregroundRole());
}

}  // namespace twinsift::widgets
