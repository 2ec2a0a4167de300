// SPDX-License-Identifier: GPL-3.0-or-later
#include "prefs/SegmentedControl.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QToolButton>

namespace twinsift::prefs {

// Builds a row of checkable tool buttons whose id in the button group is also the segment number,
// so the group alone holds which segment is selected. The layout and the group are set up first
// because setLabels() fills both. User clicks pass from the group's idClicked to clicked(), while
// setSelectedSegment() changes the checked button without emitting it.
SegmentedControl::SegmentedControl(QWidget* parent) : QWidget(parent), m_group(new QButtonGroup(this)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  m_group->setExclusive(true);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // Joined segments; the selected one in the accent colour.
  setStyleSheet(QStringLiteral(
      "QToolButton { border: 1px solid #C9CFE3; padding: 3px 12px; background: palette(base); color: palette(text); }"
      "QToolButton:checked { background: #6477FF; border-color: #6477FF; color: #FFFFFF; }"
      "QToolButton[segment=\"first\"] { border-top-left-radius: 5px; border-bottom-left-radius: 5px; }"
      "QToolButton[segment=\"last\"] { border-top-right-radius: 5px; border-bottom-right-radius: 5px; }"));
  connect(m_group, &QButtonGroup::idClicked, this, &SegmentedControl::clicked);
  setLabels({tr("Off"), tr("On")});
}

void SegmentedControl::setLabels(const QStringList& labels) {
  // buttons() returns its list by value, so taking buttons out of the group does not disturb this
  // loop. Deleting a button also takes it out of the layout.
  for (QAbstractButton* b : m_group->buttons()) {
    m_group->removeButton(b);
    delete b;
  }
  for (int i = 0; i < labels.size(); ++i) {
    auto* b = new QToolButton(this);
    b->setText(labels[i]);
    b->setCheckable(true);
    b->setAutoRaise(false);
    b->setMinimumWidth(52);
    // The style sheet's selectors read this property to round the outer corners: three labels give
    // first, middle, last.
    b->setProperty("segment", i == 0 ? "first" : i + 1 == labels.size() ? "last" : "middle");
    m_group->addButton(b, i);
    layout()->addWidget(b);
  }
}

int SegmentedControl::segmentCount() const { return static_cast<int>(m_group->buttons().size()); }

int SegmentedControl::selectedSegment() const { return m_group->checkedId(); }

void SegmentedControl::setSelectedSegment(int segment) {
  if (QAbstractButton* b = m_group->button(segment)) {
    b->setChecked(true);
    return;
  }
  // No segment of that index: none is selected.
  m_group->setExclusive(false);
  // An exclusive group refuses to uncheck its checked button, hence the switch around this loop.
  for (QAbstractButton* b : m_group->buttons()) b->setChecked(false);
  m_group->setExclusive(true);
}

QAbstractButton* SegmentedControl::segment(int index) const { return m_group->button(index); }

}  // namespace twinsift::prefs
