// SPDX-License-Identifier: GPL-3.0-or-later
// A button drawn from four images (normal, pressed, pointed at, disabled),
// the common ground of TCImageButton and TextImageButton.
//
// Besides the widget's own enabled state the button keeps its own switch,
// `isDisabled`, which - despite its name - is true while the button takes
// clicks (setButtonEnabled()). While it is false, presses and key presses
// are ignored and the disabled image is drawn.
#pragma once

#include <QPushButton>
#include <QRectF>
#include <QString>

class QLabel;

namespace twinsift::widgets {

class ImageStateButton : public QPushButton {
  Q_OBJECT
 public:
  explicit ImageStateButton(QWidget* parent = nullptr);

  // Loads the four images by resource name; the drawing rectangles become
  // the normal image's size.
  void setImageFromFileNormalName(const QString& normal, const QString& active, const QString& hover,
                                  const QString& disable);
  void setButtonEnabled(bool flag);
  bool buttonEnabled() const { return isDisabled; }

  bool getIsFocus() const { return isFocus; }
  void setIsFocus(bool focus);
  bool getIsTracking() const { return isTracking; }
  QLabel* textField() const { return m_textField; }
  const QString& normalImageName() const { return normalImage; }

  // The image the button shows now (empty when it draws none).
  virtual QString currentImageName() const = 0;
  QSize sizeHint() const override;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

  // Brings the caption's colour in line with the state.
  virtual void updateCaption() = 0;
  void setCaptionColor(const QColor& color);
  bool clickable() const { return isEnabled() && isDisabled; }

  QString normalImage, activeImage, hoverImage, disableImage;
  QLabel* m_textField = nullptr;
  bool isTracking = false;
  bool isFocus = false;
  bool isDisabled = true;  // true: takes clicks
  QRectF dstRect, srcRect;
};

}  // namespace twinsift::widgets
