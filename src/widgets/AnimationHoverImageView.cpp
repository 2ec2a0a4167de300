// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/AnimationHoverImageView.h"

#include <QMouseEvent>
#include <QPainter>

#include "widgets/Images.h"

namespace twinsift::widgets {

// Shows one of three named images: the event handlers pick a name and pass it to show(), which
// stores it and asks for a repaint, and paintEvent() draws the stored name. While the widget is
// disabled, the pointer handlers leave the image alone and report no click; setHighlighted() still
// changes it.
AnimationHoverImageView::AnimationHoverImageView(QWidget* parent) : QWidget(parent) {
  setCursor(Qt::PointingHandCursor);
}

void AnimationHoverImageView::show(const QString& name) {
  m_shown = name;
  update();
}

void AnimationHoverImageView::setNormalImage(const QString& name) {
  m_normalImage = name;
  show(name);
}

void AnimationHoverImageView::setHighlighted(bool on) { show(on ? m_hoverImage : m_normalImage); }

void AnimationHoverImageView::enterEvent(QEnterEvent* event) {
  if (isEnabled()) show(m_hoverImage);
  QWidget::enterEvent(event);
}

void AnimationHoverImageView::leaveEvent(QEvent* event) {
  if (isEnabled()) show(m_normalImage);
  QWidget::leaveEvent(event);
}

void AnimationHoverImageView::mousePressEvent(QMouseEvent* event) {
  if (isEnabled() && event->button() == Qt::LeftButton) show(m_pressImage);
}

void AnimationHoverImageView::mouseReleaseEvent(QMouseEvent* event) {
  if (!isEnabled() || event->button() != Qt::LeftButton) return;
  // Qt sends the release to the pressed widget even when the pointer has left it, so dragging off
  // before letting go cancels the click.
  const bool inside = rect().contains(event->position().toPoint());
  show(inside ? m_hoverImage : m_normalImage);
  if (inside) Q_EMIT clicked();
}

void AnimationHoverImageView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The image grows or shrinks to fit: 200 by 100 in a 300 by 300 widget becomes 300 by 150, drawn
  // 75 from the top.
  const QSizeF fit = QSizeF(Images::size(m_shown)).scaled(QSizeF(size()), Qt::KeepAspectRatio);
  Images::draw(p, m_shown, QRectF(QPointF((width() - fit.width()) / 2, (height() - fit.height()) / 2), fit));
}

}  // namespace twinsift::widgets
