// SPDX-License-Identifier: GPL-3.0-or-later
// The results page's removal confirmation with its choice of what becomes of
// the ticked copies: "Delete permanently", "Move to the Trash", "Replace with
// hard links" and, where every ticked copy's file system makes clones,
// "Replace with clones". Each choice says what it does; the question and the
// default button follow the choice ("Delete 3 files (1.2 MB) permanently?" /
// "Delete"). A window-modal message box, so that it is the page's alert like
// every other.
//
// Also the texts that tell, after the removal, what was done in each mode.
#pragma once

#include <QMessageBox>
#include <map>

#include "removal/RemovalMode.h"

class QRadioButton;

namespace twinsift::dupscreen {

class RemovalConfirmation final : public QMessageBox {
  Q_OBJECT
 public:
  // `files` copies of `size` (as shown); `mode` chosen first (Delete when it
  // is Clone and clones are not offered).
  RemovalConfirmation(QWidget* parent, size_t files, const QString& size, removal::RemovalMode mode,
                      bool offerClones);

  removal::RemovalMode mode() const { return m_mode; }
  void setMode(removal::RemovalMode mode);
  // The choice's button; null when the mode is not offered.
  QRadioButton* modeButton(removal::RemovalMode mode) const;
  QPushButton* confirmButton() const { return m_confirm; }

  static QString question(removal::RemovalMode mode, size_t files, const QString& size);

 private:
  size_t m_files;
  QString m_size;
  removal::RemovalMode m_mode = removal::RemovalMode::Delete;
  std::map<removal::RemovalMode, QRadioButton*> m_buttons;
  QPushButton* m_confirm = nullptr;
};

// The summary line after a removal in `mode`: "3 files removed, 1.2 MB
// freed.", "3 files moved to the Trash (1.2 MB).", …; `bytes` is what was
// freed (what went to the trash, for the trash).
QString removalSummaryLine(removal::RemovalMode mode, size_t done, const QString& bytes);
// The headline of the sheet that names the copies that stayed.
QString removalTroubleHeadline(removal::RemovalMode mode);

}  // namespace twinsift::dupscreen
