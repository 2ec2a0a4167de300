// SPDX-License-Identifier: GPL-3.0-or-later
// A one-line label that keeps its whole text (text()) but draws only what
// fits, cut at the right with an ellipsis, so that a long line gives way to
// the buttons beside it instead of running under them.
#pragma once

#include <QLabel>

namespace twinsift::widgets {

class ElidingLabel : public QLabel {
  Q_OBJECT
 public:
  using QLabel::QLabel;
  QSize minimumSizeHint() const override;
  // The text as it is drawn now.
  QString shownText() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace twinsift::widgets
