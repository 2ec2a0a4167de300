// SPDX-License-Identifier: GPL-3.0-or-later
#include "dupscreen/RemovalConfirmation.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "widgets/Localized.h"

namespace twinsift::dupscreen {

using removal::RemovalMode;
using widgets::localized;
using widgets::localizedFormat;

namespace {

// One table holds the texts of each mode, and the dialog is built from it: a radio button and an
// explanation per entry. Choosing a button, or calling setMode, goes through setMode, which keeps
// the stored mode, the checked button, the question and the confirm button's label in step.
// m_buttons holds just the modes on offer and so decides which ones setMode accepts. The functions
// at the end choose the wording for the outcome and need no dialog.
struct ModeTexts {
  RemovalMode mode;
  const char* label;
  const char* explanation;
  const char* one;   // the question for one file
  const char* many;  // for several
  const char* button;
};

// The order here is the order of the choices on screen, and the first entry doubles as the
// fallback of textsOf. In the questions, "one" takes only the size, while "many" takes the count
// and then the size; a translation has to suit the same arguments.
constexpr ModeTexts kModes[] = {
    {RemovalMode::Delete, "Delete permanently", "They do not go to the trash and cannot be brought back.",
     "Delete 1 file (%@) permanently?", "Delete %lu files (%@) permanently?", "Delete"},
    {RemovalMode::Trash, "Move to the Trash",
     "They can be restored from the file manager's trash. Their space is freed only when the trash is emptied.",
     "Move 1 file (%@) to the Trash?", "Move %lu files (%@) to the Trash?", "Move to Trash"},
    {RemovalMode::HardLink, "Replace with hard links",
     "Each copy becomes another name of the copy kept: every path still opens the same contents, and a change "
     "made through one shows through all. Copies on another file system stay.",
     "Replace 1 file (%@) with a hard link?", "Replace %lu files (%@) with hard links?", "Replace"},
    {RemovalMode::Clone, "Replace with clones",
     "Each copy shares the blocks of the copy kept and stays a file of its own: a later change to one leaves the "
     "others as they are.",
     "Replace 1 file (%@) with a clone?", "Replace %lu files (%@) with clones?", "Replace"},
};

const ModeTexts& textsOf(RemovalMode mode) {
  for (const ModeTexts& t : kModes)
    if (t.mode == mode) return t;
  return kModes[0];
}

}  // namespace

// The singular text has no place for a count, so the argument lists differ. Zero files take the
// plural form: with Trash and "0 KB" the question is "Move 0 files (0 KB) to the Trash?".
QString RemovalConfirmation::question(RemovalMode mode, size_t files, const QString& size) {
  const ModeTexts& t = textsOf(mode);
  return files == 1 ? localizedFormat(t.one, {size}) : localizedFormat(t.many, {QString::number(files), size});
}

// Title and text start empty; the setMode call at the end fills in the question and replaces the
// provisional "Delete" label, so it must come after the buttons exist.
RemovalConfirmation::RemovalConfirmation(QWidget* parent, size_t files, const QString& size, RemovalMode mode,
                                         bool offerClones)
    : QMessageBox(QMessageBox::Warning, QString(), QString(), QMessageBox::NoButton, parent),
      m_files(files),
      m_size(size) {
  setInformativeText(localized("What becomes of the ticked copies:"));
  m_confirm = addButton(localized("Delete"), QMessageBox::AcceptRole);
  addButton(localized("Cancel"), QMessageBox::RejectRole);
  setDefaultButton(m_confirm);

  // The choices go between the texts and the buttons.
  auto* choices = new QWidget(this);
  auto* column = new QVBoxLayout(choices);
  column->setContentsMargins(0, 4, 0, 4);
  auto* group = new QButtonGroup(choices);
  for (const ModeTexts& t : kModes) {
    // A skipped mode gets no entry in m_buttons, which makes modeButton return null and setMode
    // ignore it.
    if (t.mode == RemovalMode::Clone && !offerClones) continue;
    auto* button = new QRadioButton(localized(t.label), choices);
    auto* explanation = new QLabel(localized(t.explanation), choices);
    explanation->setWordWrap(true);
    explanation->setContentsMargins(24, 0, 0, 6);
    QFont small = explanation->font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    explanation->setFont(small);
    column->addWidget(button);
    column->addWidget(explanation);
    group->addButton(button);
    m_buttons[t.mode] = button;
    // A change of choice toggles two buttons, one off and one on; only the one switched on sets
    // the mode.
    connect(button, &QRadioButton::toggled, this, [this, mode = t.mode](bool on) {
      if (on) setMode(mode);
    });
  }
  // This relies on QMessageBox laying itself out in a grid. The button box gives up its row to the
  // choices and moves one row down with its old column and spans.
  if (auto* grid = qobject_cast<QGridLayout*>(layout())) {
    if (auto* buttons = findChild<QDialogButtonBox*>()) {
      int row = 0, col = 0, rows = 0, cols = 0;
      grid->getItemPosition(grid->indexOf(buttons), &row, &col, &rows, &cols);
      // Under the question, in its column.
      int textRow = 0, textCol = 1, textRows = 0, textCols = 0;
      // This is the object name Qt gives the message label. If it is not found, column 1 is used.
      if (auto* text = findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
        grid->getItemPosition(grid->indexOf(text), &textRow, &textCol, &textRows, &textCols);
      grid->removeWidget(buttons);
      grid->addWidget(choices, row, textCol, 1, grid->columnCount() - textCol);
      grid->addWidget(buttons, row + 1, col, rows, cols);
    }
  }
  choices->setMinimumWidth(420);
  // Clone has to be replaced before the call when it is not offered: setMode would return early
  // and leave the question empty.
  setMode(mode == RemovalMode::Clone && !offerClones ? RemovalMode::Delete : mode);
}

// The count check comes first because operator[] on the map would insert a null button for a mode
// that is not offered.
void RemovalConfirmation::setMode(RemovalMode mode) {
  if (!m_buttons.count(mode)) return;
  m_mode = mode;
  // Checking the button emits toggled, which calls setMode again with the same mode. That inner
  // call finds the button checked and goes no deeper; both calls write the same texts.
  if (!m_buttons[mode]->isChecked()) m_buttons[mode]->setChecked(true);
  setText(question(mode, m_files, m_size));
  m_confirm->setText(localized(textsOf(mode).button));
}

// Uses find, as operator[] would insert an entry and is not available on a const map.
QRadioButton* RemovalConfirmation::modeButton(RemovalMode mode) const {
  auto it = m_buttons.find(mode);
  return it == m_buttons.end() ? nullptr : it->second;
}

// Zero gives the same line in every mode. Delete leaves the switch by its break and takes the
// general wording at the end. One file in HardLink mode with "4 KB" gives "1 file replaced with a
// hard link, 4 KB freed.".
QString removalSummaryLine(RemovalMode mode, size_t done, const QString& bytes) {
  if (done == 0) return localized("No file was removed.");
  const QString n = QString::number(done);
  switch (mode) {
    case RemovalMode::Trash:
      return done == 1 ? localizedFormat("1 file moved to the Trash (%@).", {bytes})
                       : localizedFormat("%lu files moved to the Trash (%@).", {n, bytes});
    case RemovalMode::HardLink:
      return done == 1 ? localizedFormat("1 file replaced with a hard link, %@ freed.", {bytes})
                       : localizedFormat("%lu files replaced with hard links, %@ freed.", {n, bytes});
    case RemovalMode::Clone:
      return done == 1 ? localizedFormat("1 file replaced with a clone, %@ freed.", {bytes})
                       : localizedFormat("%lu files replaced with clones, %@ freed.", {n, bytes});
    case RemovalMode::Delete: break;
  }
  return done == 1 ? localizedFormat("1 file removed, %@ freed.", {bytes})
                   : localizedFormat("%lu files removed, %@ freed.", {n, bytes});
}

QString removalTroubleHeadline(RemovalMode mode) {
  switch (mode) {
    case RemovalMode::Trash: return localized("Some files could not be moved to the Trash.");
    // Both replacing modes share one headline.
    case RemovalMode::HardLink:
    case RemovalMode::Clone: return localized("Some files could not be replaced.");
    case RemovalMode::Delete: break;
  }
  return localized("Some files could not be removed.");
}

}  // namespace twinsift::dupscreen
