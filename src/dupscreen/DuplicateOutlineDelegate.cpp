// SPDX-License-Identifier: GPL-3.0-or-later
#include "dupscreen/DuplicateOutlineDelegate.h"

#include <QHeaderView>
#include <QPainter>

#include "dupscreen/DuplicateOutlineModel.h"
#include "widgets/Images.h"
#include "widgets/NewOutlineView.h"

namespace twinsift::dupscreen {

void DuplicateOutlineDelegate::setUpOutline(widgets::NewOutlineView* outline) {
  outline->setItemDelegate(new DuplicateOutlineDelegate(outline));
  QHeaderView* header = outline->header();
  header->setSectionResizeMode(DuplicateOutlineModel::Checkbox, QHeaderView::Fixed);
  header->resizeSection(DuplicateOutlineModel::Checkbox, 52);
  header->setSectionResizeMode(DuplicateOutlineModel::NameColumn, QHeaderView::Stretch);
  header->resizeSection(DuplicateOutlineModel::allSelectNum, 74);
  header->resizeSection(DuplicateOutlineModel::FileSize, 84);
  header->resizeSection(DuplicateOutlineModel::ModifyDate, 136);
  outline->setTreePosition(DuplicateOutlineModel::Checkbox);
}

void DuplicateOutlineDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const int column = index.column();
  if (column == DuplicateOutlineModel::Checkbox) {
    const QString image = index.data(DuplicateOutlineModel::CheckImageRole).toString();
    const QRectF box(option.rect.x() + (option.rect.width() - 16) / 2.0,
                     option.rect.y() + (option.rect.height() - 16) / 2.0, 16, 16);
    widgets::Images::draw(*p, image, box);
    return;
  }
  QStyleOptionViewItem opt = option;
  initStyleOption(&opt, index);
  opt.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
  const bool group = index.data(DuplicateOutlineModel::IsGroupRole).toBool();
  opt.palette.setColor(QPalette::Text, column == DuplicateOutlineModel::NameColumn && group ? QColor(38, 52, 76)
                                                                                            : QColor(90, 98, 118));
  if (column == DuplicateOutlineModel::NameColumn && group) opt.font.setBold(true);
  if (column == DuplicateOutlineModel::NameColumn) opt.textElideMode = group ? Qt::ElideRight : Qt::ElideMiddle;
  opt.backgroundBrush = Qt::NoBrush;
  QStyledItemDelegate::paint(p, opt, QModelIndex());  // options only: nothing more from the model
}

QSize DuplicateOutlineDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QSize s = QStyledItemDelegate::sizeHint(option, index);
  s.setHeight(34);
  return s;
}

}  // namespace twinsift::dupscreen
