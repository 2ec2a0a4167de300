// SPDX-License-Identifier: GPL-3.0-or-later
// One category row of the results page (image, title, total size). A click
// posts "refViewBgColor" with the object {"rowNum": row}.
#pragma once

#include <QString>
#include <QWidget>

class QLabel;

namespace twinsift::widgets {
class ImageView;
}

namespace twinsift::dupscreen {

class DuplicationLeftCell : public QWidget {
  Q_OBJECT
 public:
  DuplicationLeftCell(const QRect& frame, const QString& image, const QString& title, const QString& size, int rowNumber,
                      QWidget* parent = nullptr);

  int rowViewNum() const { return m_rowViewNum; }
  void setRowViewNum(int row) { m_rowViewNum = row; }
  bool isSelected() const { return m_isSelected; }
  void setIsSelected(bool selected) { m_isSelected = selected; update(); }
  void setHiglightImage(bool selected) { setIsSelected(selected); }
  void setSizeTextFieldString(const QString& text);
  QString sizeText() const;
  QString title() const;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  int m_rowViewNum = 0;
  bool m_isSelected = false;
  widgets::ImageView* m_image = nullptr;
  QLabel* m_title = nullptr;
  QLabel* sizeF = nullptr;
};

}  // namespace twinsift::dupscreen
