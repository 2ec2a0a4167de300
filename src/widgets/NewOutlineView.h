// SPDX-License-Identifier: GPL-3.0-or-later
// The outline of both finders: rows on white, the highlighted row (`rowNum`)
// in a pale blue instead of the style's selection, column headers drawn by
// CustomHeaderCell, small chevrons for the branches, and a select-all box
// for the header. The model's first column holds the check boxes; each
// screen gives the view its own item delegate and column widths.
#pragma once

#include <QAbstractButton>
#include <QHeaderView>
#include <QPersistentModelIndex>
#include <QTreeView>
#include <memory>
#include <vector>

#include "widgets/CustomHeaderCell.h"

namespace twinsift::widgets {

// The select-all box of the header: a two-state switch showing one of the
// "option_no", "option_yes", "option_a" images.
class HeaderCheckBox : public QAbstractButton {
  Q_OBJECT
 public:
  explicit HeaderCheckBox(QWidget* parent = nullptr);
  void setImage(const QString& name);
  const QString& image() const { return m_image; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString m_image = QStringLiteral("option_no");
};

class OutlineHeaderView : public QHeaderView {
  Q_OBJECT
 public:
  explicit OutlineHeaderView(QWidget* parent = nullptr);
  // One cell per column, made from the model's header titles.
  void rebuildCells();
  CustomHeaderCell* cell(int section);
  QSize sizeHint() const override;

 protected:
  void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<std::unique_ptr<CustomHeaderCell>> m_cells;
};

class NewOutlineView : public QTreeView {
  Q_OBJECT
 public:
  static constexpr int kCheckBoxColumn = 0;

  explicit NewOutlineView(QWidget* parent = nullptr);

  // The row drawn highlighted (invalid: none).
  const QPersistentModelIndex& rowNum() const { return m_rowNum; }
  void setRowNum(const QModelIndex& index);
  OutlineHeaderView* outlineHeader() const { return m_header; }
  void setModel(QAbstractItemModel* model) override;
  // Shown in the middle while the outline has no rows, with a smaller,
  // lighter second line when `detail` is given (elided in the middle).
  void setEmptyText(const QString& text, const QString& detail = QString());
  const QString& emptyText() const { return m_emptyText; }
  const QString& emptyDetail() const { return m_emptyDetail; }

 Q_SIGNALS:
  // A click on the check box cell of `index`.
  void checkBoxClicked(const QModelIndex& index);

 protected:
  void paintEvent(QPaintEvent* event) override;
  // Space ticks the current row's box, like a click on it.
  void keyPressEvent(QKeyEvent* event) override;
  void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const override;

 private:
  OutlineHeaderView* m_header = nullptr;
  QPersistentModelIndex m_rowNum;
  QString m_emptyText;
  QString m_emptyDetail;
};

}  // namespace twinsift::widgets
