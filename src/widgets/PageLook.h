// SPDX-License-Identifier: GPL-3.0-or-later
// The look the pages of the tabs share: fonts by pixel size, the two text
// colours, and the start page's hint, line and "Choose a Folder" button.
#pragma once

#include <QFont>
#include <QString>

class QLabel;

class QPainter;
class QRectF;

namespace twinsift::widgets {

class TCImageButton;

QFont pixelFont(int px, bool bold = false);
// Style sheets of the main text colour and of the muted one.
QString textColorSheet();
// The keyboard focus ring of the custom buttons: a 2 px accent outline just
// inside `r`, rounded like the control.
void drawFocusRing(QPainter& p, const QRectF& r, qreal radius);
QString mutedColorSheet();

// The start page: the bold drop hint, `subText` muted below it and the main
// button; the caller connects the button.
void setUpStartPage(QLabel* hint, QLabel* sub, const QString& subText, TCImageButton* choose);

}  // namespace twinsift::widgets
