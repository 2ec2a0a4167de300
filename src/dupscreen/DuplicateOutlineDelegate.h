// SPDX-License-Identifier: GPL-3.0-or-later
// The results outline's rows on the shared outline view: check boxes centred
// in their column and drawn from the "option_*" images, names with their
// icons, group names bold and dark, copies' paths (relative to the scanned
// folder) cut where the copies of the group agree (PathElision.h), every
// row 34 px high; the size and date columns as wide as their texts.
#pragma once

#include <QStyledItemDelegate>

namespace twinsift::widgets {
class NewOutlineView;
}

namespace twinsift::dupscreen {

class DuplicateOutlineDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  // Gives `outline`, which shows a DuplicateOutlineModel, this delegate and
  // the widths of the five columns, and puts the tree's branch marks in the
  // check box column, left of the box.
  static void setUpOutline(widgets::NewOutlineView* outline);

  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace twinsift::dupscreen
