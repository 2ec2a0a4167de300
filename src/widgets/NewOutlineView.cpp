// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/NewOutlineView.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

#include "widgets/Images.h"
#include "widgets/PageLook.h"

namespace twinsift::widgets {

// Draws a tree with its own column headers, row highlight, branch chevrons and empty-state text on
// top of Qt's item views. NewOutlineView::setModel() has the header build its cells from the
// model's titles, and paintSection() later draws from those cells, so a section without one gets
// no content. A click in the check box column and the space key both end in checkBoxClicked();
// nothing here writes to the model, so the receiver has to change the tick. The highlighted row
// lives in m_rowNum, apart from Qt's selection, and drawRow() paints it.
HeaderCheckBox::HeaderCheckBox(QWidget* parent) : QAbstractButton(parent) {
  setCheckable(true);
  setCursor(Qt::PointingHandCursor);
  // Reachable with Tab, while a mouse click leaves the keyboard focus where it was.
  setFocusPolicy(Qt::TabFocus);
}

void HeaderCheckBox::setImage(const QString& name) {
  m_image = name;
  update();
}

// The picture depends on m_image alone, not on isChecked(), so code that changes the checked state
// must also call setImage().
void HeaderCheckBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  Images::draw(p, m_image, QRectF(rect()));
  if (hasFocus()) drawFocusRing(p, QRectF(rect()), 3);
}

OutlineHeaderView::OutlineHeaderView(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
  setSectionsClickable(true);
  setHighlightSections(false);
  setSortIndicatorShown(false);
  setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  setMinimumSectionSize(24);
}

QSize OutlineHeaderView::sizeHint() const {
  QSize s = QHeaderView::sizeHint();
  s.setHeight(27);
  return s;
}

// The titles are read once: columns or titles the model changes later show up only after another
// call. Each call destroys the old cells, so pointers obtained from cell() must not be kept across
// it.
void OutlineHeaderView::rebuildCells() {
  m_cells.clear();
  if (!model()) return;
  for (int i = 0; i < model()->columnCount(); ++i)
    m_cells.push_back(std::make_unique<CustomHeaderCell>(model()->headerData(i, Qt::Horizontal).toString()));
}

// Null for a section out of range, which before the first rebuildCells() means every section.
CustomHeaderCell* OutlineHeaderView::cell(int section) {
  return section >= 0 && section < static_cast<int>(m_cells.size()) ? m_cells[section].get() : nullptr;
}

void OutlineHeaderView::paintEvent(QPaintEvent* event) {
  {
    // The inner block ends this painter before the base class opens its own; Qt allows just one
    // active painter on a device at a time.
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), Qt::white);
    p.setPen(QColor(218, 223, 255));
    p.drawLine(0, viewport()->height() - 1, viewport()->width(), viewport()->height() - 1);
  }
  QHeaderView::paintEvent(event);
}

void OutlineHeaderView::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
  if (logicalIndex < 0 || logicalIndex >= static_cast<int>(m_cells.size())) return;
  const CustomHeaderCell& c = *m_cells[logicalIndex];
  painter->save();
  c.drawWithFrame(*painter, rect);
  if (isSortIndicatorShown() && sortIndicatorSection() == logicalIndex)
    c.drawSortIndicatorWithFrame(*painter, rect, sortIndicatorOrder() == Qt::AscendingOrder, c.priority());
  painter->restore();
}

NewOutlineView::NewOutlineView(QWidget* parent) : QTreeView(parent) {
  m_header = new OutlineHeaderView(this);
  setHeader(m_header);
  setUniformRowHeights(true);
  setIconSize(QSize(30, 30));
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setAllColumnsShowFocus(true);
  setIndentation(18);
  setRootIsDecorated(true);
  setFrameShape(QFrame::NoFrame);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  // The screens sort their own trees when a header is clicked. The view's
  // sorting stays off, which also makes the sections unclickable: clickable
  // again, so that the clicks reach the screens.
  setSortingEnabled(false);
  m_header->setSectionsClickable(true);
  setAnimated(false);
  setExpandsOnDoubleClick(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Base, Qt::white);
  pal.setColor(QPalette::Highlight, QColor(242, 248, 255));
  pal.setColor(QPalette::HighlightedText, QColor(38, 52, 76));
  setPalette(pal);
  setStyleSheet(QStringLiteral(
      "QScrollBar:vertical { background: white; width: 10px; margin: 2px 2px 2px 0; }"
      "QScrollBar::handle:vertical { background: rgb(214, 219, 230); border-radius: 3px; min-height: 28px; }"
      "QScrollBar::handle:vertical:hover { background: rgb(180, 188, 206); }"
      "QScrollBar::add-line, QScrollBar::sub-line { height: 0; width: 0; }"
      "QScrollBar::add-page, QScrollBar::sub-page { background: none; }"
      "QScrollBar:horizontal { height: 0; }"));
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Qt reports clicks in whichever column they fall; those outside the check box column are not
  // passed on.
  connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
    if (index.column() == kCheckBoxColumn) Q_EMIT checkBoxClicked(index);
  });
}

void NewOutlineView::setModel(QAbstractItemModel* model) {
  QTreeView::setModel(model);
  // Must follow the base call, which hands the model to the header: rebuildCells() reads the
  // titles from the header's own model().
  m_header->rebuildCells();
  m_header->setStretchLastSection(false);
}

void NewOutlineView::setEmptyText(const QString& text, const QString& detail) {
  m_emptyText = text;
  m_emptyDetail = detail;
  viewport()->update();
}

void NewOutlineView::paintEvent(QPaintEvent* event) {
  QTreeView::paintEvent(event);
  // A view without a model counts as empty too; only top-level rows are looked at.
  if (m_emptyText.isEmpty() || (model() && model()->rowCount() > 0)) return;
  QPainter p(viewport());
  const QRect area = viewport()->rect().adjusted(24, 0, -24, 0);
  QFont f = font();
  f.setPixelSize(14);
  p.setFont(f);
  p.setPen(QColor(138, 147, 168));
  if (m_emptyDetail.isEmpty()) {
    p.drawText(area, Qt::AlignCenter | Qt::TextWordWrap, m_emptyText);
    return;
  }
  // Two lines about the middle: the text, a shade darker, and below it the detail.
  p.setPen(QColor(90, 98, 118));
  const int gap = 6;
  const int first = p.fontMetrics().height();
  QFont small = font();
  small.setPixelSize(12);
  const QFontMetrics sm(small);
  // Centres the block of both lines and the gap. With the centre at y 200 and line heights of 17
  // and 15, the block is 17 + 6 + 15 = 38 high, so the text starts at 181 and the detail at 181 +
  // 17 + 6 = 204.
  const int top = area.center().y() - (first + gap + sm.height()) / 2;
  p.drawText(QRect(area.left(), top, area.width(), first), Qt::AlignCenter,
             p.fontMetrics().elidedText(m_emptyText, Qt::ElideRight, area.width()));
  p.setFont(small);
  p.setPen(QColor(170, 177, 194));
  p.drawText(QRect(area.left(), top + first + gap, area.width(), sm.height()), Qt::AlignCenter,
             sm.elidedText(m_emptyDetail, Qt::ElideMiddle, area.width()));
}

// Whichever column is current, the signal carries the index of the row's check box cell. Space
// with a modifier, or without a current row, goes to the tree's own handling.
void NewOutlineView::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier && currentIndex().isValid()) {
    Q_EMIT checkBoxClicked(currentIndex().siblingAtColumn(kCheckBoxColumn));
    return;
  }
  QTreeView::keyPressEvent(event);
}

void NewOutlineView::setRowNum(const QModelIndex& index) {
  // Stored as column 0 so that drawRow() can compare rows whatever column it is given. The
  // persistent index follows its row when the model reports insertions or moves, and becomes
  // invalid when the row is removed. Passing an invalid index clears the highlight.
  m_rowNum = QPersistentModelIndex(index.siblingAtColumn(0));
  // Repaints everything, as both the row losing the highlight and the one gaining it change.
  viewport()->update();
}

void NewOutlineView::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const bool highlighted = m_rowNum.isValid() && index.siblingAtColumn(0) == QModelIndex(m_rowNum);
  // The background and the separator line go down before the base call, so that the cells are
  // drawn over them.
  painter->fillRect(option.rect, highlighted ? QColor(242, 248, 255) : QColor(Qt::white));
  painter->save();
  painter->setPen(QColor(240, 242, 247));
  painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
  painter->restore();
  QStyleOptionViewItem opt = option;
  opt.state &= ~QStyle::State_Selected;
  QTreeView::drawRow(painter, opt, index);
}

void NewOutlineView::drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const {
  // A small chevron for groups; nothing for leaves.
  if (!model() || !model()->hasChildren(index)) return;
  const bool open = isExpanded(index);
  // Measured from the right edge, so the chevron stays beside its item at every depth. For a rect
  // 18 wide and 36 high at the origin, right() is 17 and the centre is (17 - 9 + 2, 17 + 0.5) =
  // (10, 17.5); the open chevron then runs from (6, 15.5) down to (10, 19.5) and up to (14, 15.5).
  const QPointF c(rect.right() - indentation() / 2.0 + 2, rect.center().y() + 0.5);
  QPainterPath path;
  if (open) {
    path.moveTo(c.x() - 4, c.y() - 2);
    path.lineTo(c.x(), c.y() + 2);
    path.lineTo(c.x() + 4, c.y() - 2);
  } else {
    path.moveTo(c.x() - 2, c.y() - 4);
    path.lineTo(c.x() + 2, c.y());
    path.lineTo(c.x() - 2, c.y() + 4);
  }
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setPen(QPen(QColor(138, 147, 168), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter->drawPath(path);
  painter->restore();
}

}  // namespace twinsift::widgets
