// SPDX-License-Identifier: GPL-3.0-or-later
// An image button of the title bar and the pages, with an optional caption
// (white; grey while disabled).
#pragma once

#include "widgets/ImageStateButton.h"

namespace twinsift::widgets {

class TCImageButton : public ImageStateButton {
  Q_OBJECT
 public:
  explicit TCImageButton(QWidget* parent = nullptr);

  // Adds a caption over the button showing `name`; the drawing rectangle
  // becomes (0, 0, frame width - 4, frame height).
  void setTextWithName(const QString& name, const QRect& frame);

  QString currentImageName() const override;

 protected:
  void updateCaption() override;
};

}  // namespace twinsift::widgets
