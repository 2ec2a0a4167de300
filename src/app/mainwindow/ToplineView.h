// SPDX-License-Identifier: GPL-3.0-or-later
// A one-pixel separator line in the colour (231, 234, 242).
#pragma once

#include <QWidget>

namespace twinsift::app {

class ToplineView : public QWidget {
  Q_OBJECT
 public:
  explicit ToplineView(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace twinsift::app
