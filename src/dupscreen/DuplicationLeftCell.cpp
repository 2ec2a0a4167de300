// SPDX-License-Identifier: GPL-3.0-or-later
#include "dupscreen/DuplicationLeftCell.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include "platform/NotificationCenter.h"
#include "widgets/ImageView.h"

namespace twinsift::dupscreen {

// Builds the row from children placed at fixed pixel positions, then only reacts to presses and
// repaints. Row 0 starts out selected. A left press leaves the row's own state alone: it
// broadcasts the row number, and the highlight changes when setIsSelected is called, which
// schedules the repaint that paintEvent answers. The children are owned through their Qt parent,
// the cell.
DuplicationLeftCell::DuplicationLeftCell(const QRect& frame, const QString& image, const QString& title,
                                         const QString& size, int rowNumber, QWidget* parent)
    : QWidget(parent), m_rowViewNum(rowNumber), m_isSelected(rowNumber == 0) {
  setGeometry(frame);
  setCursor(Qt::PointingHandCursor);
  const QString style = QStringLiteral("color: rgb(79, 79, 98); background: transparent;");
  m_image = new widgets::ImageView(this);
  m_image->setGeometry(21, 8, 18, 18);
  m_image->setImageName(image);
  m_title = new QLabel(title, this);
  QFont tf = m_title->font();
  tf.setPixelSize(12);
  // The match is exact and case-sensitive. The title then starts at x 21, where the image would
  // be, instead of 46.
  if (title == QLatin1String("All")) {
    // "All" stands without an image, in bold.
    m_title->setGeometry(21, 8, 90, 17);
    tf.setBold(true);
    m_image->hide();
  } else {
    m_title->setGeometry(46, 8, 70, 17);
  }
  m_title->setFont(tf);
  m_title->setStyleSheet(style);
  sizeF = new QLabel(size, this);
  sizeF->setGeometry(115, 9, 70, 16);
  sizeF->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  QFont sf = sizeF->font();
  sf.setPixelSize(10);
  sizeF->setFont(sf);
  sizeF->setStyleSheet(style);
  // Presses on the texts go straight to the cell, so they count as presses on the row.
  for (QWidget* w : {static_cast<QWidget*>(m_title), static_cast<QWidget*>(sizeF)})
    w->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void DuplicationLeftCell::setSizeTextFieldString(const QString& text) { sizeF->setText(text); }
QString DuplicationLeftCell::sizeText() const { return sizeF->text(); }
QString DuplicationLeftCell::title() const { return m_title->text(); }

void DuplicationLeftCell::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  platform::NotificationCenter::defaultCenter().post("refViewBgColor",
                                                     platform::UserInfo{{"rowNum", m_rowViewNum}});
}

void DuplicationLeftCell::paintEvent(QPaintEvent*) {
  if (!m_isSelected) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(225, 231, 239));
  // The radius is half the height of 22, so both ends are full half circles.
  p.drawRoundedRect(QRectF(8, 6, 184, 22), 11, 11);
}

}  // namespace twinsift::dupscreen
