// SPDX-License-Identifier: GPL-3.0-or-later
// The interface images, by resource name (":/images/<name>.svg").
//
// Images are vector drawings: they are rendered at the size and device pixel
// ratio they are drawn at, so they stay sharp at any scale. A name without a
// resource draws nothing and has an empty size.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QRectF>
#include <QSize>
#include <QString>

class QPainter;

namespace twinsift::widgets {

class Images {
 public:
  static bool exists(const QString& name);
  // The drawing's own size in pixels; empty when the resource is missing.
  static QSize size(const QString& name);
  // The image stretched to `size` logical pixels at `dpr` (cached).
  static QPixmap pixmap(const QString& name, QSize size, qreal dpr = 1.0);
  // Draws the image stretched into `rect` at the painter's pixel ratio.
  static void draw(QPainter& painter, const QString& name, const QRectF& rect, qreal opacity = 1.0);
  // An icon that renders the drawing at every size asked of it.
  static QIcon icon(const QString& name);
};

}  // namespace twinsift::widgets
