// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/mainwindow/HoverButton.h"

#include <QPainter>

#include "widgets/Images.h"

namespace twinsift::app {

using widgets::Images;

HoverButton::HoverButton(QWidget* parent) : QPushButton(parent) {
  setFlat(true);
  setFocusPolicy(Qt::NoFocus);
}

void HoverButton::setNormalImage(const QString& name) {
  m_normalImage = name;
  if (!underMouse() || !isEnabled()) m_shown = name;
  update();
}

void HoverButton::setHoverImage(const QString& name) { m_hoverImage = name; }

void HoverButton::enterEvent(QEnterEvent* event) {
  if (isEnabled()) {
    m_shown = m_hoverImage;
    update();
  }
  QPushButton::enterEvent(event);
}

void HoverButton::leaveEvent(QEvent* event) {
  if (isEnabled()) {
    m_shown = m_normalImage;
    update();
  }
  QPushButton::leaveEvent(event);
}

void HoverButton::hideEvent(QHideEvent* event) {
  // Hidden under the pointer (the window closed by this very button): no
  // leave event follows, and it would come back lit.
  m_shown = m_normalImage;
  QPushButton::hideEvent(event);
}

void HoverButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QSize s = Images::size(m_shown);
  if (s.isEmpty()) return;
  // Keep the drawing's proportions, centred in the button.
  QSizeF fit = QSizeF(s).scaled(QSizeF(size()), Qt::KeepAspectRatio);
  QRectF r(QPointF((width() - fit.width()) / 2, (height() - fit.height()) / 2), fit);
  Images::draw(p, m_shown, r, isEnabled() ? 1.0 : 0.5);
}

}  // namespace twinsift::app
