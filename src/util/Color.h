// SPDX-License-Identifier: GPL-3.0-or-later
// A device-RGB colour without Qt; platform/QtColor.h turns it into a QColor.
#pragma once

namespace twinsift::util {

struct Color {
  double red = 0.0;    // 0 to 1
  double green = 0.0;  // 0 to 1
  double blue = 0.0;   // 0 to 1
  double alpha = 1.0;  // 0 to 1

  bool operator==(const Color&) const = default;
};

// Red, green and blue from 0 to 255 (divided by 255 in double precision),
// alpha from 0 to 1 as given.
constexpr Color getColor(float r, float g, float b, float a) {
  return Color{static_cast<double>(r) / 255.0, static_cast<double>(g) / 255.0, static_cast<double>(b) / 255.0,
               static_cast<double>(a)};
}

}  // namespace twinsift::util
