// SPDX-License-Identifier: GPL-3.0-or-later
// The thin progress bar of the list page and the removal window: a pale
// track (218, 223, 255) and, on it, the bar (100, 119, 255), at least 10
// points wide so that 0 still shows, filling the track close to 100.
#pragma once

#include <QWidget>

namespace twinsift::large {

// The filled part of the bar.
class NSProgressBar final : public QWidget {
  Q_OBJECT
 public:
  explicit NSProgressBar(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class OVProgressView final : public QWidget {
  Q_OBJECT
 public:
  // initWithFrame: the bar starts at the left edge, 10 points wide.
  explicit OVProgressView(const QRect& frame, QWidget* parent = nullptr);
  explicit OVProgressView(QWidget* parent = nullptr) : OVProgressView(QRect(), parent) {}

  // v in 0-100.
  void changeProgressValue(float value);
  float value() const { return m_value; }
  NSProgressBar* pProgress1() const { return m_pProgress1; }
  // The bar's width for a value on a track of `width` points.
  static float barWidth(float value, float width);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void layoutBar();
  NSProgressBar* m_pProgress1;
  float m_value = 0;
};

}  // namespace twinsift::large
