// SPDX-License-Identifier: GPL-3.0-or-later
#include "dupscreen/DuplicateOutlineDelegate.h"

#include <QApplication>
#include <QDateTime>
#include <QHeaderView>
#include <QLocale>
#include <QPainter>
#include <algorithm>

#include "dupscreen/DuplicateOutlineModel.h"
#include "dupscreen/PathElision.h"
#include "widgets/Images.h"
#include "widgets/NewOutlineView.h"

namespace twinsift::dupscreen {

void DuplicateOutlineDelegate::setUpOutline(widgets::NewOutlineView* outline) {
  outline->setItemDelegate(new DuplicateOutlineDelegate(outline));
  QHeaderView* header = outline->header();
  header->setSectionResizeMode(DuplicateOutlineModel::Checkbox, QHeaderView::Fixed);
  header->resizeSection(DuplicateOutlineModel::Checkbox, 52);
  header->setSectionResizeMode(DuplicateOutlineModel::NameColumn, QHeaderView::Stretch);
  // The count, size and date columns as wide as their widest text in this
  // font and locale (and as their titles), so none is cut; the name takes
  // the rest.
  const QFontMetrics fm(outline->font());
  QFont titleFont = outline->font();
  titleFont.setPixelSize(12);
  const QFontMetrics tm(titleFont);
  // A title is drawn 8 px in, with room for the sort mark on its right.
  auto fit = [&](const QString& widest, const QString& heading) {
    return std::max(fm.horizontalAdvance(widest) + 20, tm.horizontalAdvance(heading) + 28);
  };
  auto title = [&](int column) { return outline->model()->headerData(column, Qt::Horizontal).toString(); };
  header->resizeSection(DuplicateOutlineModel::allSelectNum,
                        fit(QStringLiteral("88/88"), title(DuplicateOutlineModel::allSelectNum)));
  // A date whose every field has two digits (and PM) is the widest this locale writes.
  const QString date = QLocale().toString(QDateTime(QDate(2028, 12, 28), QTime(22, 58)), QLocale::ShortFormat);
  header->resizeSection(DuplicateOutlineModel::FileSize, fit(QStringLiteral("888.88 MB"), title(DuplicateOutlineModel::FileSize)));
  header->resizeSection(DuplicateOutlineModel::ModifyDate, fit(date, title(DuplicateOutlineModel::ModifyDate)));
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
  const QVariant distinct = index.data(DuplicateOutlineModel::DistinctPartRole);
  const QWidget* view = option.widget;
  QStyle* style = view ? view->style() : QApplication::style();
  if (column == DuplicateOutlineModel::NameColumn && distinct.isValid()) {
    // A copy's path is cut where the copies of its group agree, so that
    // what tells it from them stays in sight.
    // The style draws the text inside this rectangle, a focus margin in (and
    // a pixel to spare for the fractions of the glyphs' widths); it is not
    // to cut the text again.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    const int width = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, view).width() - 2 * margin - 2;
    const QPoint part = distinct.toPoint();
    opt.text = elidePath(opt.text, {part.x(), part.y()}, QFontMetrics(opt.font), width);
    opt.textElideMode = Qt::ElideNone;
  }
  opt.backgroundBrush = Qt::NoBrush;
  style->drawControl(QStyle::CE_ItemViewItem, &opt, p, view);
}

QSize DuplicateOutlineDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QSize s = QStyledItemDelegate::sizeHint(option, index);
  s.setHeight(34);
  return s;
}

}  // namespace twinsift::dupscreen
