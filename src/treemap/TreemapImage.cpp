// SPDX-License-Identifier: GPL-3.0-or-later
#include "treemap/TreemapImage.h"

#include <QElapsedTimer>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImageWriter>
#include <QPainter>
#include <cmath>
#include <optional>

#include "platform/PathText.h"
#include "util/PublicUtilities.h"

namespace twinsift::treemap {
namespace {

// Turns a snapshot of a file tree into a labelled treemap picture, for a caller to show or to be
// written as a PNG. renderTreemap() lays out the tiles, shades them into the image's pixels and
// then has drawNames() paint text over them, so each stage needs the one before. All three work in
// device pixels, and the image learns its pixel ratio only afterwards. The result keeps the
// snapshot next to the layout, because tiles refer to their items by index.
double msSince(const QElapsedTimer& t) { return static_cast<double>(t.nsecsElapsed()) / 1e6; }

// Item 0 has no node, so it is labelled with the full path of the chosen folder instead of a bare
// name.
QString nameOf(const TreeSnapshot& snapshot, uint32_t item) {
  const auto* node = snapshot.item(item).node;
  return node ? platform::decodePath(std::string(node->name())) : platform::decodePath(snapshot.path(item));
}

// Light text on a dark colour, dark text on a light one.
bool isDark(uint32_t colour) {
  const int r = (colour >> 16) & 0xFF, g = (colour >> 8) & 0xFF, b = colour & 0xFF;
  // The weights add up to 1000, so the limit is a brightness of 150 out of 255. The blue 0x5A86E0
  // gives 131104 and counts as dark; the orange 0xEE9440 gives 165334 and counts as light.
  return r * 299 + g * 587 + b * 114 < 150000;
}

void drawNames(QImage& image, const TreeSnapshot& snapshot, const Layout& layout, const QFont& font, qreal dpr) {
  QPainter p(&image);
  p.setRenderHint(QPainter::TextAntialiasing);
  QFont f = font;
  // pixelSize() is -1 for a font sized in points, which then falls back to 11. At a ratio of 1.5
  // that is 16.5, rounded to 17.
  f.setPixelSize(std::max(1, static_cast<int>(std::lround(font.pixelSize() > 0 ? font.pixelSize() * dpr : 11 * dpr))));
  p.setFont(f);
  const QFontMetrics fm(f);
  const int line = fm.height();
  const double margin = 3 * dpr;
  // A name shortened in the middle, when enough of it is left to tell.
  auto fitted = [&](const QString& text, double width) -> QString {
    if (width < fm.horizontalAdvance(QStringLiteral("Wi…"))) return {};
    const QString shown = fm.elidedText(text, Qt::ElideMiddle, static_cast<int>(width));
    // A shortened name needs at least 7 characters, ellipsis included; a name that fits
    // unshortened is kept at any length.
    return shown == text || shown.size() >= 7 ? shown : QString();
  };
  // A size, whole or not at all.
  auto whole = [&](const QString& text, double width) { return fm.horizontalAdvance(text) <= width ? text : QString(); };
  for (size_t t = 0; t < layout.tiles.size(); ++t) {
    const Tile& tile = layout.tiles[t];
    const auto& item = snapshot.item(tile.item);
    const bool leaf = tile.end == t + 1;
    // Tested before leaf, since a folder can have a strip while its contents were too small for
    // tiles. Its name then still goes at the top.
    if (tile.hasHeader) {
      const QString text = fitted(nameOf(snapshot, tile.item), tile.w - 2 * margin);
      if (text.isEmpty()) continue;
      p.setPen(QColor(38, 52, 76));
      p.drawText(QRectF(tile.x + margin, tile.y, tile.w - 2 * margin, line + 2), Qt::AlignLeft | Qt::AlignVCenter,
                 text);
      continue;
    }
    // Names only where they read as names, not as specks on small tiles.
    if (!leaf || tile.depth == 0 || tile.h < line + 4 * dpr || tile.w < 40 * dpr) continue;
    const QString name = fitted(nameOf(snapshot, tile.item), tile.w - 2 * margin);
    if (name.isEmpty()) continue;
    const bool withSize = tile.h >= 2 * line + 6 * dpr;
    const QString size =
        withSize ? whole(QString::fromStdString(util::PublicUtilities::byteToSizeWithByte(item.size)), tile.w - 2 * margin)
                 : QString();
    // With a line of 14 in a tile 60 high, the two-line block is 28, so the name starts 16 below
    // the top and the size 30 below. A size too wide to fit leaves the name centred alone.
    const double block = size.isEmpty() ? line : 2 * line;
    const QRectF text(tile.x + margin, tile.y + (tile.h - block) / 2, tile.w - 2 * margin, line);
    const bool dark = isDark(kindColour(item.kind));
    // A faint copy in the opposite tone goes down first, one logical pixel lower, to set the name
    // off from the shading.
    p.setPen(dark ? QColor(0, 0, 0, 90) : QColor(255, 255, 255, 110));
    p.drawText(text.translated(0, dpr), Qt::AlignHCenter | Qt::AlignVCenter, name);
    p.setPen(dark ? Qt::white : QColor(24, 30, 44));
    p.drawText(text, Qt::AlignHCenter | Qt::AlignVCenter, name);
    if (!size.isEmpty()) p.drawText(text.translated(0, line), Qt::AlignHCenter | Qt::AlignVCenter, size);
  }
}

}  // namespace

QFont treemapFont() {
  QFont f = QGuiApplication::font();
  f.setPixelSize(11);
  return f;
}

Rendered renderTreemap(std::shared_ptr<const TreeSnapshot> snapshot, uint32_t root, QSize size, qreal dpr,
                       const QFont& font, RenderTimes* times) {
  Rendered out;
  const int width = std::max(0, static_cast<int>(std::lround(size.width() * dpr)));
  const int height = std::max(0, static_cast<int>(std::lround(size.height() * dpr)));
  QElapsedTimer clock;
  clock.start();
  LayoutOptions options;
  // An 11 pixel font gives 15.95, so 16 at ratio 1, and 32 at ratio 2.
  options.header = std::ceil((font.pixelSize() > 0 ? font.pixelSize() : 11) * dpr * 1.45);
  options.headerMinWidth = 48 * dpr;
  options.padding = std::max(1.0, std::floor(dpr));
  // Nothing smaller than a pixel on the screen gets a tile of its own.
  options.minSide = std::max(1.0, dpr);
  out.layout = layoutTree(*snapshot, root, width, height, options);
  if (times) times->layoutMs = msSince(clock);
  clock.restart();
  // A QImage with a zero side is null and cannot be painted on, hence the minimum of 1. Layout and
  // shading still get the real width and height.
  out.image = QImage(std::max(1, width), std::max(1, height), QImage::Format_RGB32);
  // The stride is counted in 32-bit pixels, not bytes, hence the division by 4.
  shadeTiles(*snapshot, out.layout, reinterpret_cast<uint32_t*>(out.image.bits()), width, height,
             static_cast<int>(out.image.bytesPerLine() / 4));
  if (times) times->shadeMs = msSince(clock);
  clock.restart();
  drawNames(out.image, *snapshot, out.layout, font, dpr);
  if (times) times->namesMs = msSince(clock);
  // Set any earlier, it would make QPainter scale the device-pixel coordinates in drawNames() a
  // second time.
  out.image.setDevicePixelRatio(dpr);
  out.snapshot = std::move(snapshot);
  return out;
}

bool writeTreemapPng(std::shared_ptr<const large::FileTree> tree, const std::string& file, int width, int height,
                     std::string& error) {
  // Declared at function scope so that an application made here outlives the rendering and the
  // writing.
  std::optional<QGuiApplication> app;
  if (!QGuiApplication::instance()) {
    // Must come before the application is constructed, which is when Qt picks its platform plugin.
    // A value already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // QGuiApplication holds on to argc and argv for its whole life, so they are static.
    static int argc = 1;
    static char name[] = "twinsift-cli";
    static char* argv[] = {name, nullptr};
    app.emplace(argc, argv);
  }
  // QT_SCALE_FACTOR=2 draws the same map at twice the pixels.
  const qreal dpr = qApp->devicePixelRatio();
  const Rendered map = renderTreemap(TreeSnapshot::take(std::move(tree)), 0, QSize(width, height), dpr, treemapFont());
  QImageWriter writer(platform::decodePath(file), "png");
  if (!writer.write(map.image)) {
    error = writer.errorString().toStdString();
    return false;
  }
  return true;
}

}  // namespace twinsift::treemap
