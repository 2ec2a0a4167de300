// SPDX-License-Identifier: GPL-3.0-or-later
// A button that shows its hover image while the pointer is over it (only
// while enabled) and its normal image otherwise.
#pragma once

#include <QPushButton>
#include <QString>

namespace twinsift::app {

class HoverButton : public QPushButton {
  Q_OBJECT
 public:
  explicit HoverButton(QWidget* parent = nullptr);

  const QString& normalImage() const { return m_normalImage; }
  void setNormalImage(const QString& name);
  const QString& hoverImage() const { return m_hoverImage; }
  void setHoverImage(const QString& name);
  // The image drawn now.
  const QString& shownImage() const { return m_shown; }

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QString m_normalImage, m_hoverImage, m_shown;
};

}  // namespace twinsift::app
