// SPDX-License-Identifier: GPL-3.0-or-later
// The look of one column header of an outline (NewOutlineView): white, a thin
// separator on the left, a line along the bottom, the title, and a small
// triangle for the sorted column.
#pragma once

#include <QColor>
#include <QRect>
#include <QString>

class QPainter;

namespace twinsift::widgets {

class CustomHeaderCell {
 public:
  explicit CustomHeaderCell(QString title);  // initWithCell: takes the old cell's title

  void drawWithFrame(QPainter& p, const QRect& frame) const;
  void drawSortIndicatorWithFrame(QPainter& p, const QRect& frame, bool ascending, long priority) const;
  void setSortAscending(bool ascending, long priority);
  bool ascending() const { return _ascending; }
  long priority() const { return _priority; }
  const QString& title() const { return m_title; }
  // "Name" titles are darker.
  QColor titleColor() const;

 private:
  QString m_title;
  bool _ascending = true;
  long _priority = 1;
};

}  // namespace twinsift::widgets
