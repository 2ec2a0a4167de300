// SPDX-License-Identifier: GPL-3.0-or-later
#include "dupscreen/Animation.h"

#include <QPainterPath>

#include "widgets/ImageStateButton.h"
#include "widgets/ImageView.h"

namespace twinsift::dupscreen {

// Shows progress by sliding a bar image across a track image, and blinks a padlock button on a
// second timer. The bar timer only calls the target, which is expected to report back through
// baseNumberSetPrograss(); place() then turns the stored percentage into geometry, as it does
// after a resize. The two timers run independently.
Animation::Animation(QWidget* parent) : QWidget(parent) {
  m_bottom = new widgets::ImageView(this);
  m_bottom->setScaling(widgets::ImageView::Scaling::AxesIndependently);
  m_bottom->setImageName(QStringLiteral("bottom_prograss"));
  // The bar is clipped to the track: it slides in from outside its left edge.
  m_bar = new widgets::ImageView(m_bottom);
  m_bar->setScaling(widgets::ImageView::Scaling::AxesIndependently);
  m_bar->setImageName(QStringLiteral("animation_prograss"));
  connect(&m_timer, &QTimer::timeout, this, [this] {
    if (m_target) m_target();
  });
  connect(&m_unlockTimer, &QTimer::timeout, this, &Animation::changeUnlockImage);
  place();
}

void Animation::place() {
  m_bottom->setGeometry(rect());
  const int w = width();
  // The bar keeps the full width and is shifted left by the part not yet reached: at 25 per cent
  // of 200 px, x is -150 and 50 px show.
  m_bar->setGeometry(static_cast<int>((m_prograss / 100.0 - 1.0) * w), 0, w, height());
}

void Animation::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place();
}

void Animation::baseNumberSetPrograss(double p) {
  m_prograss = p;
  place();
}

void Animation::startUpdatePrograss() {
  if (m_timer.isActive()) return;
  m_timer.start(static_cast<int>(m_timeSize * 1000));
}

void Animation::stop() {
  if (!m_timer.isActive()) return;
  m_timer.stop();
  m_prograss = 100;
  place();
}

bool Animation::isHightlight = false;

namespace {
void showLockImage(widgets::ImageStateButton* view, const QString& name) {
  if (view) view->setImageFromFileNormalName(name, name, name, name);
}
}  // namespace

void Animation::startUnlockAnimation(widgets::ImageStateButton* view) {
  if (m_unlockTimer.isActive()) return;
  // Held by a QPointer, which turns null if the button is destroyed while blinking;
  // showLockImage() then skips it.
  m_unlockView = view;
  m_unlockTimer.start(400);
}

void Animation::changeUnlockImage() {
  showLockImage(m_unlockView, isHightlight ? QStringLiteral("Lock_1") : QStringLiteral("Lock"));
  isHightlight = !isHightlight;
}

void Animation::stopUnlockAnimation(widgets::ImageStateButton* view) {
  m_unlockTimer.stop();
  showLockImage(view, QStringLiteral("Lock"));
}

}  // namespace twinsift::dupscreen
