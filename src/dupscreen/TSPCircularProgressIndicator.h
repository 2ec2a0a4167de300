// SPDX-License-Identifier: GPL-3.0-or-later
// The circular percentage of the progress page: a white disc, a ring track
// with a soft inner shadow, the accent arc from the top, and the text.
#pragma once

#include <QString>
#include <QWidget>

namespace twinsift::dupscreen {

class TSPCircularProgressIndicator : public QWidget {
  Q_OBJECT
 public:
  explicit TSPCircularProgressIndicator(QWidget* parent = nullptr);

  // The arc's end angle becomes 90 for 0, else 360 / maxValue * v + 90 (degrees).
  void setDoubleValue(double v);
  double doubleValue() const { return m_doubleValue; }  // the end angle
  double thickness() const { return m_thickness; }
  void setThickness(double t);
  double maxValue() const { return m_maxValue; }
  void setProgressText(const QString& text);
  const QString& progressText() const { return m_progressText; }
  void setShowText(bool show) { m_showText = show; update(); }
  void setRoundedHead(bool rounded) { m_roundedHead = rounded; update(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double m_doubleValue = 90;
  double m_thickness = 1;
  double m_maxValue = 100;
  QString m_progressText;
  bool m_showText = true;
  bool m_roundedHead = false;
};

}  // namespace twinsift::dupscreen
