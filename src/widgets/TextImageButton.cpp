// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/TextImageButton.h"

#include <QLabel>

#include "widgets/Images.h"

namespace twinsift::widgets {

namespace {
// Puts a text label on an image button and picks its font, place and colour by comparing the name
// held in normalImage. Setting the text builds the label once, then places and colours it; a
// resize only places it again. The image and the colour are chosen by testing the state flags in
// the same order, so picture and text change together.
bool isSec(const QString& n) { return n == QLatin1String("btn_sec") || n == QLatin1String("btn_pop_sec"); }
}  // namespace

TextImageButton::TextImageButton(QWidget* parent) : ImageStateButton(parent) {}

void TextImageButton::setTextWithName(const QString& name) {
  // The font is chosen only on this first call, so normalImage has to be set before it; a later
  // image change moves and recolours the text but keeps the font.
  if (m_textField) return;
  m_textField = new QLabel(name, this);
  m_textField->setAttribute(Qt::WA_TransparentForMouseEvents);
  m_textField->setAlignment(Qt::AlignCenter);
  QFont f = font();
  if (normalImage == QLatin1String("btn_main")) {
    f.setPixelSize(14);
    f.setBold(true);
  } else if (normalImage == QLatin1String("btn_tool")) {
    f.setPixelSize(12);
  } else {
    f.setPixelSize(13);
  }
  m_textField->setFont(f);
  placeLabel();
  // A child widget created after its parent is already on screen stays hidden until shown.
  m_textField->show();
  updateCaption();
}

void TextImageButton::placeLabel() {
  if (!m_textField) return;
  const int h = normalImage == QLatin1String("btn_main") ? 20 : 17;
  // Centred on the button, one pixel low except on tool buttons.
  const int y = (height() - 17) / 2 + (normalImage == QLatin1String("btn_tool") ? 0 : 1);
  // The taller box moves up by half its extra height to keep the text centred: at height 30,
  // "btn_main" gets y = 6 + 1 - 1 = 6 with h = 20, others except "btn_tool" y = 7 with h = 17.
  m_textField->setGeometry(0, y - (h - 17) / 2, width(), h);
}

void TextImageButton::resizeEvent(QResizeEvent* event) {
  ImageStateButton::resizeEvent(event);
  placeLabel();
}

QString TextImageButton::currentImageName() const {
  // Either Qt's own disabled state or a false isDisabled selects the disabled image, ahead of
  // tracking and hover.
  if (!isEnabled() || !isDisabled) return disableImage;
  if (isTracking) return activeImage;
  if (!isFocus) return normalImage;
  return hoverImage;
}

QColor TextImageButton::labelColor() const {
  QColor c = Qt::white;
  if (normalImage == QLatin1String("btn_cancel")) c = QColor(211, 211, 215);
  else if (normalImage == QLatin1String("btn_tool")) c = QColor(79, 79, 98);
  else if (isSec(normalImage)) c = QColor(100, 119, 255);
  // Without an existing normal image the base colour holds in every state.
  if (normalImage.isEmpty() || !Images::exists(normalImage)) return c;
  if (!isEnabled() || !isDisabled) {
    if (disableImage == QLatin1String("btn_cancel_disable")) return QColor(148, 148, 160);
    QColor w = Qt::white;
    w.setAlphaF(0.64f);
    return w;
  }
  if (isTracking) {
    if (normalImage == QLatin1String("btn_tool")) return QColor(59, 89, 233);
    if (isSec(normalImage)) return QColor(100, 119, 255);
    return c;
  }
  if (!isFocus) return c;
  if (normalImage == QLatin1String("btn_tool")) return QColor(65, 98, 255);
  if (isSec(normalImage)) return QColor(98, 141, 255);
  return c;
}

void TextImageButton::updateCaption() { setCaptionColor(labelColor()); }

}  // namespace twinsift::widgets
