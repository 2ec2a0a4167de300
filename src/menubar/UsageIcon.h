// SPDX-License-Identifier: GPL-3.0-or-later
// The usage image, painted: a ring filled clockwise by the used percent, in
// green, or red with a dot in the middle in its warning form. A dark outline
// and a light track keep it readable on light and dark panels alike.
#pragma once

#include <QIcon>
#include <QPixmap>

#include "menubar/UsageRule.h"

namespace twinsift::menubar {

class UsageIcon {
 public:
  // Pixmaps of 16, 22, 24, 32, 48 and 64 pixels (at `dpr` each).
  static QIcon icon(const UsageLevel& level, qreal dpr = 1.0);
  static QPixmap pixmap(const UsageLevel& level, int size, qreal dpr = 1.0);
  static QColor color(bool warning);
};

}  // namespace twinsift::menubar
