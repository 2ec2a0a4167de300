// SPDX-License-Identifier: GPL-3.0-or-later
// The large image of a start page: shows its hover image while the pointer
// is over it, its pressed image while pressed, its normal image otherwise,
// and reports a click.
#pragma once

#include <QString>
#include <QWidget>

namespace twinsift::widgets {

class AnimationHoverImageView : public QWidget {
  Q_OBJECT
 public:
  explicit AnimationHoverImageView(QWidget* parent = nullptr);

  void setNormalImage(const QString& name);
  void setPressImage(const QString& name) { m_pressImage = name; }
  void setHoverImage(const QString& name) { m_hoverImage = name; }
  const QString& shownImage() const { return m_shown; }
  // Shows the hover image while something is dragged over the page.
  void setHighlighted(bool on);

 Q_SIGNALS:
  void clicked();

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void show(const QString& name);
  QString m_normalImage, m_pressImage, m_hoverImage, m_shown;
};

}  // namespace twinsift::widgets
