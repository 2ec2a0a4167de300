// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>

#include "util/Color.h"

namespace twinsift::platform {

// Converts a colour to Qt's type by narrowing its four channels to float, without scaling or
// clamping them here.
inline QColor toQColor(const util::Color& c) {
  return QColor::fromRgbF(static_cast<float>(c.red), static_cast<float>(c.green), static_cast<float>(c.blue),
                          static_cast<float>(c.alpha));
}

}  // namespace twinsift::platform
