// SPDX-License-Identifier: GPL-3.0-or-later
// The start page's list of folders for one search of several: each row a
// folder with a lock box (ticked: a reference folder, whose files are
// compared but never ticked nor removed), Delete or Backspace removes the
// selected rows, "Add Folder…" asks for more, "Scan" searches them all. The
// list is hidden while it is empty; only "Add Folder…" shows then.
#pragma once

#include <QWidget>
#include <string>
#include <vector>

#include "dupengine/SearchFolders.h"

class QLabel;
class QListWidget;
class QPushButton;

namespace twinsift::dupscreen {

class SearchFolderList : public QWidget {
  Q_OBJECT
 public:
  explicit SearchFolderList(QWidget* parent = nullptr);

  // Appends the folders not listed yet (bytes as on disk), in order.
  void addFolders(const std::vector<std::string>& paths);
  std::vector<dup::SearchFolder> folders() const;
  int count() const;
  bool isEmpty() const { return count() == 0; }
  void setReference(int row, bool reference);
  // Removes the selected rows (what Delete does).
  void removeSelected();
  void clear();

  QListWidget* list() const { return m_list; }
  QPushButton* addButton() const { return m_add; }
  QPushButton* scanButton() const { return m_scan; }

 Q_SIGNALS:
  void addRequested();
  void scanRequested();

 private:
  void refresh();

  QLabel* m_title = nullptr;
  QListWidget* m_list = nullptr;
  QPushButton* m_add = nullptr;
  QPushButton* m_scan = nullptr;
};

}  // namespace twinsift::dupscreen
