// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QPainter>

#include "platform/ImageUtilities.h"

using twinsift::platform::ImageUtilities;

namespace {

// Width and height are in pixels. The ratio sets how many pixels make a point, so 16 x 16 at a
// ratio of 2 measures 8 x 8 points.
QImage solid(int w, int h, QColor color, qreal ratio = 1.0) {
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  image.fill(color);
  image.setDevicePixelRatio(ratio);
  return image;
}

const QRgb kWhite = qRgba(255, 255, 255, 255);
const QRgb kClear = qRgba(0, 0, 0, 0);

// Pixel of a premultiplied image, un-premultiplied.
QRgb at(const QImage& image, int x, int y) {
  // Makes the stored colours comparable with plain ones: red at alpha 128 is stored as (128, 0, 0,
  // 128) and comes back as (255, 0, 0, 128).
  return qUnpremultiply(image.convertToFormat(QImage::Format_ARGB32_Premultiplied).pixel(x, y));
}

}  // namespace

TEST(ImageUtilities, LargeSourceBecomesAResizedCopy) {
  const QImage source = solid(16, 16, Qt::red);
  const QImage icon = ImageUtilities::createScalesImage(source, false, 1.0f);
  // The source exceeds 13 x 14 both ways, so it fills the whole icon. The opposite corners checked
  // next show that no white or clear edge is left.
  EXPECT_EQ(icon.size(), QSize(13, 14));
  EXPECT_EQ(at(icon, 0, 0), qRgba(255, 0, 0, 255));
  EXPECT_EQ(at(icon, 12, 13), qRgba(255, 0, 0, 255));
  EXPECT_EQ(source.size(), QSize(16, 16));  // the source is left alone
}

TEST(ImageUtilities, SmallSourceIsCentredOnWhite) {
  // 8 x 8 lands at (2.5, 3) from the bottom left: rows 3..10 from the top,
  // columns 2.5..10.5, which at 1x round to 3..10. The fill covers the lower
  // 13 rows; the top one stays clear.
  const QImage icon = ImageUtilities::createScalesImage(solid(8, 8, Qt::blue), false, 1.0f);
  ASSERT_EQ(icon.size(), QSize(13, 14));
  const QRgb blue = qRgba(0, 0, 255, 255);
  for (int y = 0; y < 14; ++y) {
    for (int x = 0; x < 13; ++x) {
      SCOPED_TRACE(testing::Message() << "x=" << x << " y=" << y);
      const bool insideRows = y >= 3 && y <= 10;
      if (y == 0) {
        EXPECT_EQ(at(icon, x, y), kClear);
      } else if (insideRows && x >= 3 && x <= 10) {
        EXPECT_EQ(at(icon, x, y), blue);
      } else {
        EXPECT_EQ(at(icon, x, y), kWhite);
      }
    }
  }
}

// The source measures 8 x 8 points, so its offset of 2.5 and 3 points is 5 and 6 whole pixels. It
// covers columns 5 to 20 and, counted from the top, rows 28 - 6 - 16 = 6 to 21. The probes sit on
// both sides of these edges. The clear top point is two pixels high, so row 1 is still clear.
TEST(ImageUtilities, HalfPointOffsetIsExactOnTwiceDenseImages) {
  const QImage icon = ImageUtilities::createScalesImage(solid(16, 16, Qt::blue, 2.0), false, 1.0f);
  ASSERT_EQ(icon.size(), QSize(26, 28));
  EXPECT_EQ(icon.devicePixelRatio(), 2.0);
  EXPECT_EQ(at(icon, 4, 12), kWhite);
  EXPECT_EQ(at(icon, 5, 6), qRgba(0, 0, 255, 255));
  EXPECT_EQ(at(icon, 20, 21), qRgba(0, 0, 255, 255));
  EXPECT_EQ(at(icon, 21, 21), kWhite);
  EXPECT_EQ(at(icon, 12, 22), kWhite);
  EXPECT_EQ(at(icon, 12, 1), kClear);
}

TEST(ImageUtilities, WideAndTallSourcesAreStretchedAndKeepTheirOwnAlpha) {
  // Wide 20 x 6: stretched to 13 x 14 and raised by (14 - 6) / 2 = 4 points,
  // so its upper 4 rows are cut off and the lowest 4 rows are white.
  const QColor halfRed(255, 0, 0, 128);
  QImage wide = ImageUtilities::createScalesImage(solid(20, 6, halfRed), false, 1.0f);
  ASSERT_EQ(wide.size(), QSize(13, 14));
  EXPECT_EQ(qAlpha(at(wide, 6, 0)), 128);  // not blended with the white under it
  // Row 9 is the last one the raised picture reaches; white begins at row 10.
  EXPECT_EQ(qRed(at(wide, 6, 9)), 255);
  EXPECT_EQ(at(wide, 6, 10), kWhite);
  EXPECT_EQ(at(wide, 6, 13), kWhite);

  // Tall 6 x 20: stretched and moved right by (13 - 6) / 2 = 3.5 points;
  // over the clear top row it stays clear.
  QImage tall = ImageUtilities::createScalesImage(solid(6, 20, Qt::green), false, 1.0f);
  ASSERT_EQ(tall.size(), QSize(13, 14));
  // Column 2 lies left of the 3.5 point offset and shows the white fill, while column 8 lies well
  // inside the picture.
  EXPECT_EQ(at(tall, 2, 5), kWhite);
  EXPECT_EQ(at(tall, 8, 5), qRgba(0, 255, 0, 255));
  EXPECT_EQ(at(tall, 8, 0), kClear);
}

TEST(ImageUtilities, FlipMirrorsTheSourceVertically) {
  QImage source = solid(16, 16, Qt::red);
  {
    // The block ends the painter before the image is read, so the painting is finished by then.
    QPainter p(&source);
    p.fillRect(0, 8, 16, 8, Qt::green);  // lower half green
  }
  EXPECT_EQ(at(ImageUtilities::createScalesImage(source, false, 1.0f), 6, 0), qRgba(255, 0, 0, 255));
  EXPECT_EQ(at(ImageUtilities::createScalesImage(source, true, 1.0f), 6, 0), qRgba(0, 255, 0, 255));
  // The big image is 50 pixels wide, so column 25 is its middle; as with the icon, the green lower
  // half is on top after the flip.
  EXPECT_EQ(at(ImageUtilities::getBigImage(source, true, 1.0f), 25, 0), qRgba(0, 255, 0, 255));
}

// Sizes are asked for in points and checked in pixels, so the dense source gives 50 x 2 = 100.
// With true, scaleImage() keeps the proportions by using the smaller factor: 100 x 50 into 40 x 40
// takes 0.4 and gives 40 x 20; into 400 x 100 it takes 2 and gives 200 x 100. The dense image is
// 32 points wide, so 16 x 8 takes 0.25: 8 points, or 16 pixels.
TEST(ImageUtilities, FixedSizesAndScaling) {
  const QImage source = solid(100, 50, Qt::red);
  const QImage dense = solid(64, 64, Qt::red, 2.0);
  const struct {
    QImage image;
    QSize pixels;
    qreal ratio;
  } rows[] = {
      {ImageUtilities::getBigImage(source, false, 1.0f), {50, 50}, 1.0},
      {ImageUtilities::get120X120BigImage(source, false, 1.0f), {120, 120}, 1.0},
      {ImageUtilities::get200X200BigImage(source, false, 1.0f), {200, 200}, 1.0},
      {ImageUtilities::getBigImage(dense, false, 1.0f), {100, 100}, 2.0},
      {ImageUtilities::scaleImage(source, QSizeF(40, 40), true), {40, 20}, 1.0},
      {ImageUtilities::scaleImage(source, QSizeF(400, 100), true), {200, 100}, 1.0},
      {ImageUtilities::scaleImage(source, QSizeF(40, 40), false), {40, 40}, 1.0},
      {ImageUtilities::scaleImage(dense, QSizeF(16, 8), true), {16, 16}, 2.0},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(r.image.size(), r.pixels);
    EXPECT_EQ(r.image.devicePixelRatio(), r.ratio);
  }
  EXPECT_EQ(source.size(), QSize(100, 50));
  // A null image gives a null image back, so callers can test the result with isNull().
  EXPECT_TRUE(ImageUtilities::scaleImage(QImage(), QSizeF(10, 10), true).isNull());
  EXPECT_TRUE(ImageUtilities::createScalesImage(QImage(), false, 1.0f).isNull());
  EXPECT_TRUE(ImageUtilities::getBigImage(QImage(), false, 1.0f).isNull());
}
