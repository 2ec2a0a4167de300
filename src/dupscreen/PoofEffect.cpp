// SPDX-License-Identifier: GPL-3.0-or-later
#include "dupscreen/PoofEffect.h"

#include <QPainter>
#include <cmath>
#include <QVariantAnimation>

namespace twinsift::dupscreen {

namespace {
// Draws a short-lived child widget whose look depends only on m_phase. show creates it and starts
// an animation that raises the phase from 0 to 1, repainting at each change, and then has the
// widget deleted.
constexpr int kSize = 64;  // the effect's default size, in points
}

PoofEffect::PoofEffect(QWidget* window) : QWidget(window) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  resize(kSize, kSize);
}

PoofEffect* PoofEffect::show(QWidget* window, const QPoint& pos) {
  if (!window) return nullptr;
  auto* puff = new PoofEffect(window);
  puff->move(pos - QPoint(kSize / 2, kSize / 2));
  puff->raise();
  // Qualified because the static show hides the inherited one.
  puff->QWidget::show();
  auto* anim = new QVariantAnimation(puff);
  anim->setStartValue(0.0);
  anim->setEndValue(1.0);
  anim->setDuration(400);
  connect(anim, &QVariantAnimation::valueChanged, puff, [puff](const QVariant& v) {
    puff->m_phase = v.toReal();
    puff->update();
  });
  // Deletion waits for the event loop, as the signal comes from the widget's own child. The
  // returned pointer dangles after that.
  connect(anim, &QVariantAnimation::finished, puff, &QObject::deleteLater);
  anim->start();
  return puff;
}

void PoofEffect::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  const qreal fade = 1.0 - m_phase;
  const QPointF centre(width() / 2.0, height() / 2.0);
  // Five puffs around the centre that drift out and swell as they fade.
  for (int i = 0; i < 5; ++i) {
    const qreal angle = i * 72.0 * 3.14159265 / 180.0;
    // At phase 0.5 each puff sits 13 from the centre with radius 10 and alpha 100.
    const qreal reach = 6 + 14 * m_phase;
    const QPointF c = centre + QPointF(std::cos(angle) * reach, std::sin(angle) * reach);
    p.setBrush(QColor(210, 214, 222, static_cast<int>(200 * fade)));
    p.drawEllipse(c, 6 + 8 * m_phase, 6 + 8 * m_phase);
  }
}

}  // namespace twinsift::dupscreen
