// SPDX-License-Identifier: GPL-3.0-or-later
// A text button drawn from four images. The label's colour follows the
// button's face: the images named "btn_sec"/"btn_pop_sec" (outlined, accent
// text), "btn_tool", "btn_cancel" and the filled ones (white text).
#pragma once

#include "widgets/ImageStateButton.h"

namespace twinsift::widgets {

class TextImageButton : public ImageStateButton {
  Q_OBJECT
 public:
  explicit TextImageButton(QWidget* parent = nullptr);

  // Creates the label on the first call only; later calls change nothing.
  void setTextWithName(const QString& name);

  QString currentImageName() const override;
  // The label's colour for the current state.
  QColor labelColor() const;

 protected:
  void updateCaption() override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void placeLabel();
};

}  // namespace twinsift::widgets
