// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/ImageStateButton.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "widgets/Images.h"
#include "widgets/PageLook.h"

namespace twinsift::widgets {

// Keeps three flags, pressed, pointed at and the button's own switch, and after a change of them
// has the subclass recolour the caption through updateCaption() and repaints. The picture is the
// one the subclass names in currentImageName(). Mouse and key events are tested against the switch
// before QPushButton sees them, so its usual click handling runs only for those let through.
ImageStateButton::ImageStateButton(QWidget* parent) : QPushButton(parent) {
  setFlat(true);
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_Hover);
  // Reached with Tab (and shown with a ring then), not taken by a click.
  setFocusPolicy(Qt::TabFocus);
}

void ImageStateButton::setImageFromFileNormalName(const QString& normal, const QString& active, const QString& hover,
                                                  const QString& disable) {
  normalImage = normal;
  activeImage = active;
  hoverImage = hover;
  disableImage = disable;
  const QSize s = Images::size(normal);
  // A missing image has an empty size, which leaves the rectangle empty and makes sizeHint() fall
  // back to QPushButton's.
  dstRect = srcRect = QRectF(0, 0, s.width(), s.height());
  updateCaption();
  updateGeometry();
  update();
}

void ImageStateButton::setButtonEnabled(bool flag) {
  isDisabled = flag;
  updateCaption();
  update();
}

void ImageStateButton::setIsFocus(bool focus) {
  isFocus = focus;
  updateCaption();
  update();
}

QSize ImageStateButton::sizeHint() const {
  if (!dstRect.isEmpty()) return dstRect.size().toSize();
  return QPushButton::sizeHint();
}

void ImageStateButton::mousePressEvent(QMouseEvent* event) {
  if (!isDisabled || event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  if (isEnabled()) {
    isTracking = true;
    updateCaption();
    update();
  }
  QPushButton::mousePressEvent(event);
}

void ImageStateButton::mouseReleaseEvent(QMouseEvent* event) {
  // Remembered before the flag is cleared: a press begun while the switch was on must still get
  // its release to QPushButton, even if the switch went off in between, or the button would stay
  // down.
  const bool wasTracking = isTracking;
  if (wasTracking) {
    isTracking = false;
    updateCaption();
    update();
  }
  if (!isDisabled && !wasTracking) {
    event->ignore();
    return;
  }
  QPushButton::mouseReleaseEvent(event);
}

void ImageStateButton::keyPressEvent(QKeyEvent* event) {
  if (!isDisabled) {
    event->ignore();
    return;
  }
  QPushButton::keyPressEvent(event);
}

void ImageStateButton::enterEvent(QEnterEvent* event) {
  if (clickable()) setIsFocus(true);
  QPushButton::enterEvent(event);
}

void ImageStateButton::leaveEvent(QEvent* event) {
  // Cleared without asking clickable(), so a button switched off under the pointer does not stay
  // lit.
  setIsFocus(false);
  QPushButton::leaveEvent(event);
}

void ImageStateButton::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange) updateCaption();
  QPushButton::changeEvent(event);
}

void ImageStateButton::setCaptionColor(const QColor& color) {
  if (!m_textField) return;
  QPalette pal = m_textField->palette();
  // Nothing would change, so the palette is left alone and no needless change event follows.
  if (pal.color(QPalette::WindowText) == color && m_textField->foregroundRole() == QPalette::WindowText) return;
  // A label inside a button would take the button's text role otherwise.
  m_textField->setForegroundRole(QPalette::WindowText);
  pal.setColor(QPalette::WindowText, color);
  m_textField->setPalette(pal);
}

void ImageStateButton::paintEvent(QPaintEvent* event) {
  if (normalImage.isEmpty() || !Images::exists(normalImage)) {
    QPushButton::paintEvent(event);
    return;
  }
  const QString name = currentImageName();
  if (name.isEmpty()) return;
  QPainter p(this);
  // The drawing rectangle follows the widget when a layout gives it another size.
  QRectF dst = dstRect;
  // Only a widget smaller than the image changes the rectangle: a 40x40 image is squeezed into a
  // 30x40 widget, but in a 60x60 one it stays 40x40 at the top left.
  if (dst.isEmpty() || dst.width() > width() || dst.height() > height()) dst = rect();
  Images::draw(p, name, dst);
  // The ring's last argument is half the height, at most 10: a height of 16 gives 8, one of 40
  // gives 10.
  if (hasFocus()) drawFocusRing(p, dst, std::min(dst.height() / 2, 10.0));
}

}  // namespace twinsift::widgets
