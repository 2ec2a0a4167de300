// SPDX-License-Identifier: GPL-3.0-or-later
// The thin progress bar of the Large File Finder: a light track with a blue
// bar (NSProgressBar) that is never narrower than 10 points, so 0 still
// shows, and fills the track near 100.
#pragma once

#include <QWidget>

namespace twinsift::large {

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
  OVProgressView(const QRect& frame, QWidget* parent = nullptr);
  // Value 0-100.
  void changeProgressValue(float value);
  float value() const { return m_value; }
  NSProgressBar* pProgress1() const { return m_pProgress1; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  NSProgressBar* m_pProgress1;
  float m_value = 0;
};

}  // namespace twinsift::large
