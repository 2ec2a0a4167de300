// SPDX-License-Identifier: GPL-3.0-or-later
// A row of exclusive segments ("Off", "On") with a tag. clicked(segment)
// comes on every click, also on the segment already selected; the selected
// segment is then the one clicked.
#pragma once

#include <QStringList>
#include <QWidget>

class QButtonGroup;
class QAbstractButton;

namespace twinsift::prefs {

class SegmentedControl : public QWidget {
  Q_OBJECT
 public:
  explicit SegmentedControl(QWidget* parent = nullptr);

  // Replaces the segments; none is selected afterwards.
  void setLabels(const QStringList& labels);
  int segmentCount() const;
  // -1 when none is selected.
  int selectedSegment() const;
  void setSelectedSegment(int segment);
  QAbstractButton* segment(int index) const;

  int tag() const { return m_tag; }
  void setTag(int tag) { m_tag = tag; }

 Q_SIGNALS:
  void clicked(int segment);

 private:
  QButtonGroup* m_group;
  int m_tag = 0;
};

}  // namespace twinsift::prefs
