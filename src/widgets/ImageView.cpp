// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/ImageView.h"

#include <QPainter>

#include "widgets/Images.h"

namespace twinsift::widgets {

// Shows either a named image or an icon: setting one empties the other, and painting looks for the
// icon first. Mouse events pass through to what lies beneath.
ImageView::ImageView(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

void ImageView::setImageName(const QString& name) {
  m_name = name;
  m_icon = QIcon();
  update();
}

void ImageView::setIcon(const QIcon& icon) {
  m_name.clear();
  m_icon = icon;
  update();
}

void ImageView::clear() {
  m_name.clear();
  m_icon = QIcon();
  update();
}

void ImageView::setScaling(Scaling scaling) {
  m_scaling = scaling;
  update();
}

void ImageView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (!m_icon.isNull()) {
    m_icon.paint(&p, rect(), Qt::AlignCenter);
    return;
  }
  if (m_name.isEmpty()) return;
  QRectF r = rect();
  if (m_scaling == Scaling::Proportionally) {
    // The largest size of the image's own shape that fits, then centred: a 100x50 image in a 60x60
    // view becomes 60x30, placed at (0, 15).
    const QSizeF fit = QSizeF(Images::size(m_name)).scaled(r.size(), Qt::KeepAspectRatio);
    r = QRectF(QPointF((width() - fit.width()) / 2, (height() - fit.height()) / 2), fit);
  }
  Images::draw(p, m_name, r);
}

}  // namespace twinsift::widgets
