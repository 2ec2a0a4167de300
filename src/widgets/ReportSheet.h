// SPDX-License-Identifier: GPL-3.0-or-later
// A sheet that names, item by item, what an operation left behind and why:
// a warning icon, a headline, a line of explanation, the items one a line in
// a read-only text area the user may select and copy from, "Copy" (every
// line to the clipboard; the sheet stays open) and "OK". Window-modal on its
// parent, deleted once closed.
#pragma once

#include <QDialog>
#include <QStringList>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace twinsift::widgets {

class ReportSheet final : public QDialog {
  Q_OBJECT
 public:
  ReportSheet(QWidget* parent, const QString& headline, const QString& informative, const QStringList& lines);

  QString text() const;  // the headline
  QString informativeText() const;
  const QStringList& lines() const { return m_lines; }
  QPlainTextEdit* list() const { return m_list; }
  QPushButton* copyButton() const { return m_copy; }
  QPushButton* okButton() const { return m_ok; }
  // Puts every line on the clipboard, one a line.
  void copyLines();

 private:
  QStringList m_lines;
  QLabel* m_headline = nullptr;
  QLabel* m_informative = nullptr;
  QPlainTextEdit* m_list = nullptr;
  QPushButton* m_copy = nullptr;
  QPushButton* m_ok = nullptr;
};

}  // namespace twinsift::widgets
