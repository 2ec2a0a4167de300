// SPDX-License-Identifier: GPL-3.0-or-later
#include "dupscreen/PathAnimation.h"

#include <QLabel>
#include <QPainterPath>
#include <QTreeView>
#include <QVariantAnimation>

namespace twinsift::dupscreen {

// Moves one reusable label along a cubic curve, driven by a new QVariantAnimation for each flight.
// animateButtonSEL places the label and starts the animation; its finished signal reaches ended,
// which hides the label and calls the delegate if one is set. Label and animation are held through
// QPointer, since the content view may destroy the label and the animation deletes itself once
// stopped.
PathAnimation::PathAnimation(QObject* parent) : QObject(parent) {}

// Stopping midway does not emit finished, so the delegate is not called from here. The label is a
// child of the content view, not of this object, hence the explicit delete, which accepts null.
PathAnimation::~PathAnimation() {
  if (m_animation) m_animation->stop();
  delete animatedIconView.data();
}

bool PathAnimation::isFlying() const { return m_animation && m_animation->state() == QAbstractAnimation::Running; }

void PathAnimation::animateButtonSEL(QTreeView* outline, QWidget* button, const QIcon& image, QWidget* contentView) {
  m_isFly = true;
  if (animatedIconView && animatedIconView->isVisible()) return;
  const QModelIndex current = outline->currentIndex();
  const QRect cell = outline->visualRect(current.siblingAtColumn(1));
  // visualRect answers in viewport coordinates, so the mapping starts from the viewport; mapTo
  // needs contentView to be one of its ancestors.
  const QPointF start = QPointF(outline->viewport()->mapTo(contentView, cell.topLeft())) + QPointF(150, 0);
  const QRect b = button->geometry();
  const QPointF end = QPointF(button->parentWidget()->mapTo(contentView, b.center())) - QPointF(12, 12);
  QPainterPath path(start);
  path.cubicTo(QPointF(start.x() + 200, start.y()), QPointF(end.x() + 200, end.y()), end);

  if (!animatedIconView) {
    animatedIconView = new QLabel(contentView);
    animatedIconView->setAttribute(Qt::WA_TransparentForMouseEvents);
  } else if (animatedIconView->parentWidget() != contentView) {
    animatedIconView->setParent(contentView);
  }
  animatedIconView->setPixmap(image.pixmap(QSize(28, 28), contentView->devicePixelRatioF()));
  animatedIconView->resize(28, 28);
  animatedIconView->move(start.toPoint());
  animatedIconView->show();
  animatedIconView->raise();

  auto* anim = new QVariantAnimation(this);
  m_animation = anim;
  anim->setDuration(1000);
  anim->setEasingCurve(QEasingCurve::InQuad);
  anim->setStartValue(0.0);
  anim->setEndValue(1.0);
  QPointer<QLabel> icon = animatedIconView;
  connect(anim, &QVariantAnimation::valueChanged, this, [icon, path](const QVariant& v) {
    if (icon) icon->move(path.pointAtPercent(v.toDouble()).toPoint());
  });
  connect(anim, &QAbstractAnimation::finished, this, &PathAnimation::ended);
  anim->start(QAbstractAnimation::DeleteWhenStopped);
}

void PathAnimation::ended() {
  if (animatedIconView) animatedIconView->hide();
  if (m_delegate) m_delegate->callBackDeleteItemWithIndex();
}

void PathAnimation::stopAnimation() {
  if (animatedIconView) animatedIconView->hide();
}

void PathAnimation::finish() {
  // Jumping to the full duration stops the animation and emits finished, so ended and the delegate
  // run before this returns.
  if (isFlying()) m_animation->setCurrentTime(m_animation->duration());
}

}  // namespace twinsift::dupscreen
