// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/TCImageButton.h"

#include <QLabel>

namespace twinsift::widgets {

// Chooses a button's picture from its state and lays an optional caption over it. The ordinary
// pictures and the white caption need both isEnabled() and the inherited isDisabled flag to be
// true; otherwise the disabled look applies.
TCImageButton::TCImageButton(QWidget* parent) : ImageStateButton(parent) {}

void TCImageButton::setTextWithName(const QString& name, const QRect& frame) {
  dstRect = QRectF(0, 0, frame.width() - 4, frame.height());
  // The label is created once and reused by later calls; it ignores the mouse so that clicks reach
  // the button.
  if (!m_textField) {
    m_textField = new QLabel(this);
    m_textField->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_textField->setAlignment(Qt::AlignCenter);
    QFont f = font();
    f.setPixelSize(13);
    f.setBold(true);
    m_textField->setFont(f);
  }
  // The caption sits 2 pixels above the button's centre line.
  m_textField->setGeometry(0, -2, frame.width() - 4, frame.height());
  m_textField->setText(name);
  m_textField->show();
  updateCaption();
}

QString TCImageButton::currentImageName() const {
  if (isEnabled() && isDisabled) {
    // Tracking wins over hovering when both are set.
    if (isTracking) return activeImage;
    if (isFocus) return hoverImage;
    return normalImage;
  }
  return disableImage;
}

void TCImageButton::updateCaption() {
  setCaptionColor(isEnabled() && isDisabled ? QColor(Qt::white) : QColor(Qt::gray));
}

}  // namespace twinsift::widgets
