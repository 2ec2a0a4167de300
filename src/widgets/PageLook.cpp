// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/PageLook.h"

#include <QPainter>
#include <QPen>

#include <QLabel>
#include <QRect>

#include "widgets/Localized.h"
#include "widgets/TCImageButton.h"

namespace twinsift::widgets {

// Supplies the fonts, text colours, start page texts and focus ring that give pages a common look.
// setUpStartPage() only dresses widgets its caller has created, using the fonts and style sheets
// defined here.
QFont pixelFont(int px, bool bold) {
  QFont f;
  f.setPixelSize(px);
  f.setBold(bold);
  return f;
}

QString textColorSheet() { return QStringLiteral("color: rgb(38, 52, 76); background: transparent;"); }

QString mutedColorSheet() { return QStringLiteral("color: rgb(110, 117, 138); background: transparent;"); }

void setUpStartPage(QLabel* hint, QLabel* sub, const QString& subText, TCImageButton* choose) {
  hint->setText(localized("Drop a folder here, or click to choose one"));
  hint->setFont(pixelFont(16, true));
  hint->setStyleSheet(textColorSheet());
  sub->setText(subText);
  sub->setFont(pixelFont(13));
  sub->setStyleSheet(mutedColorSheet());
  choose->setImageFromFileNormalName("btn_main", "btn_main_press", "btn_main_hover", "btn_main_disable");
  choose->setTextWithName(localized("Choose a Folder"), QRect(0, 0, 174, 40));
}

void drawFocusRing(QPainter& p, const QRectF& r, qreal radius) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor(100, 119, 255), 2));
  // Half of the 2 px pen falls on either side of the path, so the inset of 1 keeps the ring inside
  // `r`: at a width of 100 the path runs from 1 to 99 and the stroke covers 0 to 100.
  p.drawRoundedRect(r.adjusted(1, 1, -1, -1), radius, radius);
  p.restore();
}

}  // namespace twinsift::widgets
