// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ImageUtilities.h"

#include <QPainter>
#include <cmath>

namespace twinsift::platform {
namespace {

constexpr qreal kIconWidth = 13.0;
constexpr qreal kIconHeight = 14.0;

QImage resized(const QImage& source, QSizeF points) {
  const qreal ratio = source.devicePixelRatio();
  const QSize pixels(qRound(points.width() * ratio), qRound(points.height() * ratio));
  QImage out = source.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  out.setDevicePixelRatio(ratio);
  return out;
}

QImage prepared(const QImage& source, bool flip) { return flip ? source.mirrored(false, true) : source; }

QImage squareImage(const QImage& image, bool flip, qreal side) {
  if (image.isNull()) return {};
  return resized(prepared(image, flip), QSizeF(side, side));
}

// Geometry below is given with the origin at the bottom left, as icons are
// laid out; this flips a rectangle of that space into QPainter's.
QRectF fromBottomLeft(qreal x, qreal y, qreal width, qreal height) {
  return QRectF(x, kIconHeight - y - height, width, height);
}

// Fills the lower `fillHeight` points white and draws `source` with its
// lower-left corner at (x, y).
QImage composeIcon(const QImage& source, qreal fillHeight, qreal x, qreal y, QPainter::CompositionMode mode) {
  const qreal ratio = source.devicePixelRatio();
  QImage icon(qRound(kIconWidth * ratio), qRound(kIconHeight * ratio), QImage::Format_ARGB32_Premultiplied);
  icon.setDevicePixelRatio(ratio);
  icon.fill(Qt::transparent);
  QPainter painter(&icon);
  painter.fillRect(fromBottomLeft(0, 0, kIconWidth, fillHeight), Qt::white);
  painter.setCompositionMode(mode);
  // Half-point offsets are exact from 2x up; at 1x they round to the next
  // whole pixel, which keeps the icon sharp.
  const QSizeF size = source.deviceIndependentSize();
  const QPointF origin = fromBottomLeft(x, y, size.width(), size.height()).topLeft();
  painter.drawImage(QPointF(std::floor(origin.x() * ratio + 0.5) / ratio, std::floor(origin.y() * ratio + 0.5) / ratio),
                    source);
  painter.end();
  return icon;
}

}  // namespace

QImage ImageUtilities::createScalesImage(const QImage& image, bool flipFlag, float amountReflected) {
  if (image.isNull()) return {};
  const QImage source = prepared(image, flipFlag);
  const QSizeF size = source.deviceIndependentSize();
  const int w = static_cast<int>(size.width());
  const int h = static_cast<int>(size.height());
  const qreal amount = amountReflected;
  const QSizeF icon(kIconWidth, kIconHeight);

  if (w >= 13 && h >= 14) return resized(source, icon);
  // Source-in over the white fill: inside the source's rectangle its own
  // colours and alpha, white around it.
  if (w >= 14 && h <= 13)
    return composeIcon(resized(source, icon), amount * 14, 0, (14 - h) / 2.0, QPainter::CompositionMode_SourceIn);
  if (w <= 12 && h >= 15)
    return composeIcon(resized(source, icon), amount * 13, (13 - w) / 2.0, 0, QPainter::CompositionMode_SourceIn);
  return composeIcon(source, amount * 13, (13 - w) / 2.0, (14 - h) / 2.0, QPainter::CompositionMode_SourceOver);
}

QImage ImageUtilities::getBigImage(const QImage& image, bool flipFlag, float) {
  return squareImage(image, flipFlag, 50);
}

QImage ImageUtilities::get120X120BigImage(const QImage& image, bool flipFlag, float) {
  return squareImage(image, flipFlag, 120);
}

QImage ImageUtilities::get200X200BigImage(const QImage& image, bool flipFlag, float) {
  return squareImage(image, flipFlag, 200);
}

QImage ImageUtilities::scaleImage(const QImage& image, QSizeF size, bool proportionally) {
  if (image.isNull()) return {};
  const QSizeF current = image.deviceIndependentSize();
  QSizeF target = size;
  if (proportionally) {
    const double byWidth = size.width() / current.width();
    const double byHeight = size.height() / current.height();
    const double factor = static_cast<float>(byWidth) < static_cast<float>(byHeight) ? byWidth : byHeight;
    target = QSizeF(current.width() * factor, current.height() * factor);
  }
  return resized(image, target);
}

}  // namespace twinsift::platform
