// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/ExclusionListEditor.h"

#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "dupengine/ExclusionList.h"
#include "platform/PathText.h"
#include "settings/DuplicateExclusions.h"
#include "widgets/DeleteKeyFilter.h"
#include "widgets/Localized.h"

namespace twinsift::widgets {
namespace {

// Keeps the patterns in the list's own items: each item carries the pattern's bytes under this
// role, and its text is only for reading. Chosen folders, typed patterns and loaded ones all pass
// through addPattern(), which refuses empty and repeated ones, and patterns() reads the bytes back
// in list order. Adding and removing emit changed(), the signal on which bindToSettings() hangs
// the saving. updateButtons() runs after each change of list, selection or field.
constexpr int kPatternRole = Qt::UserRole + 1;  // the pattern's bytes

// What a folder pattern stands for: the path without its escapes.
std::string unescaped(const std::string& pattern) {
  std::string out;
  for (size_t i = 0; i < pattern.size(); ++i) {
    // The character after a backslash is taken untested, so "\\*" written as backslash and star
    // gives a star, and two backslashes give one. A lone backslash at the very end has nothing to
    // escape and is kept.
    if (pattern[i] == '\\' && i + 1 < pattern.size()) ++i;
    out += pattern[i];
  }
  return out;
}

}  // namespace

ExclusionListEditor::ExclusionListEditor(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("exclusionListEditor"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  m_list = new QListWidget(this);
  m_list->setObjectName(QStringLiteral("exclusions"));
  m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  m_list->setTextElideMode(Qt::ElideMiddle);
  new widgets::DeleteKeyFilter(m_list, [this] { removeSelected(); });
  m_list->setToolTip(localized("Folders and name patterns the duplicate search never enters nor lists"));
  layout->addWidget(m_list);
  auto* patternRow = new QHBoxLayout();
  m_field = new QLineEdit(this);
  m_field->setPlaceholderText(localized("A pattern: *.tmp, node_modules, /srv/*/cache"));
  m_addPattern = new QPushButton(localized("Add Pattern"), this);
  patternRow->addWidget(m_field, 1);
  patternRow->addWidget(m_addPattern);
  layout->addLayout(patternRow);
  auto* buttons = new QHBoxLayout();
  m_addFolder = new QPushButton(localized("Add Folder…"), this);
  m_remove = new QPushButton(localized("Remove"), this);
  buttons->addWidget(m_addFolder);
  buttons->addStretch(1);
  buttons->addWidget(m_remove);
  layout->addLayout(buttons);
  connect(m_addFolder, &QPushButton::clicked, this, &ExclusionListEditor::chooseFolder);
  connect(m_addPattern, &QPushButton::clicked, this, &ExclusionListEditor::addTypedPattern);
  connect(m_field, &QLineEdit::returnPressed, this, &ExclusionListEditor::addTypedPattern);
  connect(m_field, &QLineEdit::textChanged, this, &ExclusionListEditor::updateButtons);
  connect(m_remove, &QPushButton::clicked, this, &ExclusionListEditor::removeSelected);
  connect(m_list, &QListWidget::itemSelectionChanged, this, &ExclusionListEditor::updateButtons);
  updateButtons();
}

std::vector<std::string> ExclusionListEditor::patterns() const {
  std::vector<std::string> out;
  // Reads the stored bytes, not the item's text, because a folder's text has lost its escapes and
  // would no longer be the same pattern.
  for (int i = 0; i < m_list->count(); ++i) out.push_back(m_list->item(i)->data(kPatternRole).toByteArray().toStdString());
  return out;
}

void ExclusionListEditor::setPatterns(const std::vector<std::string>& patterns) {
  // Holds back this editor's changed() while the list is refilled. Without it, loading three
  // patterns into a bound editor would save three times, the first time with only one pattern in
  // the list.
  const QSignalBlocker quiet(this);
  m_list->clear();
  for (const auto& p : patterns) addPattern(p);
  updateButtons();
}

bool ExclusionListEditor::addPattern(const std::string& pattern) {
  if (pattern.empty()) return false;
  // Compared as bytes, not as shown: an escaped folder pattern and an unescaped pattern can read
  // alike in the list and still differ.
  for (int i = 0; i < m_list->count(); ++i)
    if (m_list->item(i)->data(kPatternRole).toByteArray().toStdString() == pattern) return false;
  const bool folder = dup::ExclusionList::isFolderPattern(pattern);
  auto* item = new QListWidgetItem(platform::decodePath(folder ? unescaped(pattern) : pattern));
  item->setData(kPatternRole, QByteArray::fromStdString(pattern));
  item->setIcon(style()->standardIcon(folder ? QStyle::SP_DirIcon : QStyle::SP_FileDialogContentsView));
  item->setToolTip(folder ? localized("A folder: it and all in it are left out")
                          : localized("A pattern, matched against every name and every whole path"));
  m_list->addItem(item);
  updateButtons();
  Q_EMIT changed();
  return true;
}

// A folder already listed is dropped quietly, as addPattern()'s answer is not used.
void ExclusionListEditor::addFolder(const std::string& path) {
  if (!path.empty()) addPattern(dup::ExclusionList::folderPattern(path));
}

void ExclusionListEditor::removeSelected() {
  const auto selected = m_list->selectedItems();
  if (selected.isEmpty()) return;
  // Deleting an item also takes it out of its list widget. The loop runs over a separate list of
  // pointers, so the removals do not disturb it, and changed() follows once for the whole
  // selection.
  for (QListWidgetItem* item : selected) delete item;
  updateButtons();
  Q_EMIT changed();
}

// Loads before connecting, so that filling the list does not write the same patterns straight
// back. Each call adds a connection, so one call per editor is enough.
void ExclusionListEditor::bindToSettings() {
  setPatterns(settings::duplicateExclusions());
  connect(this, &ExclusionListEditor::changed, this, [this] { settings::setDuplicateExclusions(patterns()); });
}

void ExclusionListEditor::chooseFolder() {
  auto* dialog = new QFileDialog(window(), localized("Leave a folder out of duplicate searches"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setFileMode(QFileDialog::Directory);
  dialog->setOption(QFileDialog::ShowDirsOnly);
  dialog->setDirectory(QDir::homePath());
  dialog->setWindowModality(Qt::WindowModal);
  // open() returns at once, and the choice arrives here later. Naming this editor as the receiver
  // drops the connection if the editor is destroyed first.
  connect(dialog, &QFileDialog::filesSelected, this, [this](const QStringList& files) {
    for (const QString& f : files) addFolder(platform::encodePath(f));
  });
  dialog->open();
}

void ExclusionListEditor::addTypedPattern() {
  const std::string pattern = platform::encodePath(m_field->text().trimmed());
  if (pattern.empty()) return;
  addPattern(pattern);
  // Cleared even when the pattern was listed already and nothing was added.
  m_field->clear();
}

void ExclusionListEditor::updateButtons() {
  // The same trimmed test as in addTypedPattern(), so the button is off just when a click would
  // add nothing.
  m_addPattern->setEnabled(!m_field->text().trimmed().isEmpty());
  m_remove->setEnabled(!m_list->selectedItems().isEmpty());
}

}  // namespace twinsift::widgets
