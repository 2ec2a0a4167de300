// SPDX-License-Identifier: GPL-3.0-or-later
// Background of a page or window: fills itself with (245, 247, 250).
#pragma once

#include <QWidget>

namespace twinsift::widgets {

class MainBgView : public QWidget {
  Q_OBJECT
 public:
  explicit MainBgView(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace twinsift::widgets
