// SPDX-License-Identifier: GPL-3.0-or-later
// twinsift-render-icon SVG OUTDIR NAME SIZE...: renders the application icon
// to OUTDIR/<SIZE>x<SIZE>/apps/NAME.png for each SIZE, the hicolor layout. Runs at build time; needs no display.
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>
#include <cstdlib>

// Loads one SVG, then draws it into a fresh square image for each size and saves that as PNG,
// creating directories as needed. Bad arguments return 2, an unreadable SVG or a failed write
// returns 1, and images written before a failure stay on disk.
int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: twinsift-render-icon SVG OUTDIR NAME SIZE...\n");
    return 2;
  }
  const QString svg = QString::fromLocal8Bit(argv[1]);
  const QString name = QString::fromLocal8Bit(argv[3]);
  QSvgRenderer renderer(svg);
  if (!renderer.isValid()) {
    std::fprintf(stderr, "twinsift-render-icon: cannot read %s\n", argv[1]);
    return 1;
  }
  for (int i = 4; i < argc; ++i) {
    const int size = std::atoi(argv[i]);
    // atoi gives 0 for text that is not a number, so this check rejects it too.
    if (size <= 0 || size > 4096) {
      std::fprintf(stderr, "twinsift-render-icon: bad size %s\n", argv[i]);
      return 2;
    }
    const QString dir = QStringLiteral("%1/%2x%2/apps").arg(QString::fromLocal8Bit(argv[2])).arg(size);
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, which would show wherever the drawing leaves gaps.
    image.fill(Qt::transparent);
    {
      // The inner scope ends the painter before the image is saved.
      QPainter painter(&image);
      painter.setRenderHint(QPainter::Antialiasing);
      renderer.render(&painter, QRectF(0, 0, size, size));
    }
    const QString out = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    if (!QDir().mkpath(dir) || !image.save(out, "PNG")) {
      std::fprintf(stderr, "twinsift-render-icon: cannot write %s\n", qPrintable(out));
      return 1;
    }
  }
  return 0;
}
