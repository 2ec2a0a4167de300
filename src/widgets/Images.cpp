// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/Images.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>
#include <cmath>
#include <memory>

namespace twinsift::widgets {

namespace {

// Turns a name into a parsed drawing, kept for the life of the program, and renders it to pixmaps
// held in QPixmapCache. draw() goes through pixmap(), and every lookup of a drawing goes through
// renderer(), so a name without a usable drawing ends in an empty result.
QString pathOf(const QString& name) { return QStringLiteral(":/images/%1.svg").arg(name); }

// One parsed drawing per name; nullptr when there is none. GUI thread only.
QSvgRenderer* renderer(const QString& name) {
  static QHash<QString, std::shared_ptr<QSvgRenderer>> cache;
  auto it = cache.find(name);
  if (it == cache.end()) {
    std::shared_ptr<QSvgRenderer> r;
    if (!name.isEmpty() && QFile::exists(pathOf(name))) {
      r = std::make_shared<QSvgRenderer>(pathOf(name));
      // A file that does not parse is treated like a missing one.
      if (!r->isValid()) r.reset();
    }
    // A failed lookup is stored as null too, so the resource is not searched for again.
    it = cache.insert(name, r);
  }
  return it.value().get();
}

}  // namespace

bool Images::exists(const QString& name) { return renderer(name) != nullptr; }

QSize Images::size(const QString& name) {
  QSvgRenderer* r = renderer(name);
  return r ? r->defaultSize() : QSize();
}

QPixmap Images::pixmap(const QString& name, QSize size, qreal dpr) {
  QSvgRenderer* r = renderer(name);
  if (!r || size.isEmpty()) return {};
  // Rounded up so that no part is cut: 15 logical pixels at a ratio of 1.5 are 22.5, so 23.
  const QSize device(static_cast<int>(std::ceil(size.width() * dpr)), static_cast<int>(std::ceil(size.height() * dpr)));
  const QString key = QStringLiteral("tsimg:%1:%2x%3").arg(name).arg(device.width()).arg(device.height());
  QPixmap pm;
  if (QPixmapCache::find(key, &pm)) return pm;
  pm = QPixmap(device);
  pm.fill(Qt::transparent);
  {
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    r->render(&p, QRectF(QPointF(0, 0), QSizeF(device)));
  }
  // Set after the painting, which works in device pixels; set earlier, it would scale the
  // painter's coordinates as well.
  pm.setDevicePixelRatio(dpr);
  QPixmapCache::insert(key, pm);
  return pm;
}

void Images::draw(QPainter& painter, const QString& name, const QRectF& rect, qreal opacity) {
  if (rect.isEmpty() || !exists(name)) return;
  const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  // A rectangle 0.3 high rounds to 0, which would give no pixmap, hence at least one pixel each
  // way.
  const QPixmap pm = pixmap(name, rect.size().toSize().expandedTo(QSize(1, 1)), dpr);
  const qreal old = painter.opacity();
  // Multiplied with the painter's own opacity, 0.5 and 0.5 giving 0.25, and put back below.
  painter.setOpacity(old * opacity);
  painter.drawPixmap(rect, pm, QRectF(QPointF(0, 0), QSizeF(pm.size())));
  painter.setOpacity(old);
}

QIcon Images::icon(const QString& name) { return exists(name) ? QIcon(pathOf(name)) : QIcon(); }

}  // namespace twinsift::widgets
