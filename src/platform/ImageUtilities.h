// SPDX-License-Identifier: GPL-3.0-or-later
// Icon sizing on Qt images. Sizes are in device-independent points: an
// image keeps its device pixel ratio, so a 2x source gives a 2x result of
// the same point size. The source is never changed; a null image gives a
// null image.
#pragma once

#include <QImage>
#include <QSizeF>

namespace twinsift::platform {

class ImageUtilities {
 public:
  // A 13 x 14 point list icon. A source of at least 13 x 14 is resized to
  // it; a wide and low one (w >= 14, h <= 13) or a narrow and tall one
  // (w <= 12, h >= 15) is resized to 13 x 14 and drawn over a white fill,
  // shifted by half the whole-point difference of its original height or
  // width, taking its own colours and alpha inside its rectangle; any other
  // source keeps its size and is drawn centred (on half-point offsets) over
  // the white fill. The fill covers `amountReflected` of the height (all of
  // it at 1.0) from the bottom, and for the last two forms only the lower
  // 13 points: the top row stays clear. `flipFlag` mirrors the source
  // vertically first.
  static QImage createScalesImage(const QImage& image, bool flipFlag, float amountReflected);
  // The source resized to 50 x 50, 120 x 120 or 200 x 200 points (not
  // proportionally), mirrored vertically first when `flipFlag` is set. The
  // third argument is not used; callers pass 1.0.
  static QImage getBigImage(const QImage& image, bool flipFlag, float amountReflected);
  static QImage get120X120BigImage(const QImage& image, bool flipFlag, float amountReflected);
  static QImage get200X200BigImage(const QImage& image, bool flipFlag, float amountReflected);

  // A copy resized to `size` points, or, `proportionally`, by the smaller
  // of the two ratios so that it fits inside `size`.
  static QImage scaleImage(const QImage& image, QSizeF size, bool proportionally);
};

}  // namespace twinsift::platform
