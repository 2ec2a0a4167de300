// SPDX-License-Identifier: GPL-3.0-or-later
// An editor of the duplicate search's exclusions (dup::ExclusionList): the
// list, "Add Folder…" (a folder chooser; the folder is stored as the pattern
// that matches only it), a pattern field with "Add Pattern" (Return adds it
// too) and "Remove" (Delete and Backspace in the list too). Patterns are
// bytes; a folder is shown as its path, a pattern as it stands.
//
// bindToSettings() loads "TWDuplicateExclusions" and stores every change
// there at once, as the other preferences do.
#pragma once

#include <QWidget>
#include <string>
#include <vector>

class QLineEdit;
class QListWidget;
class QPushButton;

namespace twinsift::widgets {

class ExclusionListEditor : public QWidget {
  Q_OBJECT
 public:
  explicit ExclusionListEditor(QWidget* parent = nullptr);

  std::vector<std::string> patterns() const;
  void setPatterns(const std::vector<std::string>& patterns);
  // Appends a pattern unless it is listed already; true when appended.
  bool addPattern(const std::string& pattern);
  void addFolder(const std::string& path);
  void removeSelected();
  void bindToSettings();

  QListWidget* list() const { return m_list; }
  QLineEdit* patternField() const { return m_field; }
  QPushButton* addFolderButton() const { return m_addFolder; }
  QPushButton* addPatternButton() const { return m_addPattern; }
  QPushButton* removeButton() const { return m_remove; }

 Q_SIGNALS:
  void changed();

 private:
  void chooseFolder();
  void addTypedPattern();
  void updateButtons();

  QListWidget* m_list = nullptr;
  QLineEdit* m_field = nullptr;
  QPushButton* m_addFolder = nullptr;
  QPushButton* m_addPattern = nullptr;
  QPushButton* m_remove = nullptr;
};

}  // namespace twinsift::widgets
