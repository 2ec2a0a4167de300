// SPDX-License-Identifier: GPL-3.0-or-later
// The disappearing-item effect: a small puff of smoke that swells and fades
// at a point of a window for 0.4 s, then removes itself.
#pragma once

#include <QPoint>
#include <QWidget>

namespace twinsift::dupscreen {

class PoofEffect : public QWidget {
  Q_OBJECT
 public:
  // Shows the puff centred on `pos` (window coordinates) of `window`.
  static PoofEffect* show(QWidget* window, const QPoint& pos);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  explicit PoofEffect(QWidget* window);
  qreal m_phase = 0;  // 0 .. 1
};

}  // namespace twinsift::dupscreen
