// SPDX-License-Identifier: GPL-3.0-or-later
// The results page's keep rules and export: the "Select" menu (which copy of
// each group stays when the header box or the menu ticks them, see
// dupengine/KeepRules.h), the locked copies of reference folders, and
// "Export…" (the results as CSV or JSON, the JSON of twinsift-cli dupes
// --json, see dupengine/ResultExport.h).
#include <QActionGroup>
#include <QBoxLayout>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSaveFile>

#include "dupengine/ResultExport.h"
#include "dupscreen/DuplicateOutlineModel.h"
#include "dupscreen/NodeData.h"
#include "dupscreen/SameFileDeleteViewController.h"
#include "dupscreen/SearchFolderList.h"
#include "platform/PathText.h"
#include "ui_SameFileDeleteViewController.h"
#include "widgets/NewOutlineView.h"
#include "widgets/Localized.h"
#include "widgets/PageLook.h"

namespace twinsift::dupscreen {

using dup::KeepChoice;
using dup::KeepRule;
using dup::SimpleNodeData;
using dup::SimpleTreeNode;
using widgets::localized;
using widgets::localizedFormat;
using Node = std::shared_ptr<SimpleTreeNode>;

namespace {
struct RuleItem {
  KeepRule rule;
  const char* title;
};
// Menu order follows this array. The titles stay plain literals here and are translated when the
// menu is built.
constexpr RuleItem kRuleItems[] = {
    {KeepRule::AllButLast, "Keep the Last Copy"},
    {KeepRule::Newest, "Keep the Newest"},
    {KeepRule::Oldest, "Keep the Oldest"},
    {KeepRule::ShortestPath, "Keep the Shortest Path"},
    {KeepRule::InReferenceFolder, "Keep the Copies in Reference Folders"},
    {KeepRule::InFolder, "Keep the Copies in a Folder…"},
};
}  // namespace

// Builds both buttons and the menu, then sets their enabled state through updateSelectAndExport().
// The ui must already exist, since the new widgets become children of its bottom bar.
void SameFileDeleteViewController::setUpSelectAndExport() {
  auto* bottom = qobject_cast<QBoxLayout*>(m_ui->bottomBgView->layout());
  m_selectButton = new QPushButton(localized("Select"), m_ui->bottomBgView);
  m_selectButton->setObjectName(QStringLiteral("selectButton"));
  m_selectButton->setToolTip(localized("Tick the copies of every group by a rule; the header box uses it too"));
  m_selectMenu = new QMenu(m_selectButton);
  auto* rules = new QActionGroup(m_selectMenu);
  for (const auto& item : kRuleItems) {
    QAction* action = m_selectMenu->addAction(localized(item.title));
    action->setCheckable(true);
    action->setChecked(item.rule == KeepRule::AllButLast);
    // The stored rule also marks the entry as a rule: the separator and "Select None" carry no
    // data, so the aboutToShow handler passes over them.
    action->setData(static_cast<int>(item.rule));
    rules->addAction(action);
    // triggered comes from a user's choice and not from setChecked(), so moving the check mark in
    // code never changes the selection. It also fires for the entry already checked, which lets
    // the same rule be applied again.
    connect(action, &QAction::triggered, this, [this, rule = item.rule] {
      if (rule == KeepRule::InFolder) {
        chooseKeepFolder();
      } else {
        selectByRule({rule, {}});
      }
    });
  }
  m_selectMenu->addSeparator();
  m_selectMenu->addAction(localized("Select None"), this, [this] { setAllSelectOrNoSelect(false); });
  // The click on "Keep the Copies in a Folder…" moves the check mark before a folder is known. If
  // that dialog is cancelled, m_keepChoice is unchanged, and this handler puts the mark back on
  // the rule in force at the next opening.
  connect(m_selectMenu, &QMenu::aboutToShow, this, [this] {
    for (QAction* a : m_selectMenu->actions()) {
      if (a->data().isValid() && a->data().toInt() == static_cast<int>(KeepRule::InReferenceFolder))
        a->setEnabled(hasReferenceCopies());
      if (a->data().isValid()) a->setChecked(a->data().toInt() == static_cast<int>(m_keepChoice.rule));
    }
  });
  m_selectButton->setMenu(m_selectMenu);
  m_exportButton = new QPushButton(localized("Export…"), m_ui->bottomBgView);
  m_exportButton->setObjectName(QStringLiteral("exportButton"));
  m_exportButton->setToolTip(localized("Save the list of duplicates as CSV or JSON"));
  connect(m_exportButton, &QPushButton::clicked, this, &SameFileDeleteViewController::exportResults);
  // Each button goes in at the current index of stopBtn, which keeps the list's order. With
  // stopBtn at 3, Select takes 3 and pushes it to 4, then Export takes 4.
  for (QPushButton* b : {m_selectButton, m_exportButton}) {
    b->setFont(widgets::pixelFont(13));
    b->setMinimumHeight(30);
    if (bottom) bottom->insertWidget(bottom->indexOf(m_ui->stopBtn), b);
  }
  updateSelectAndExport();
}

// Looks at the whole tree, not the shown one, so an empty category does not disable the buttons.
// The null checks allow a call before the buttons are built.
void SameFileDeleteViewController::updateSelectAndExport() {
  const bool any = m_allTreeNode && m_allTreeNode->numberOfChildren() > 0;
  if (m_selectButton) m_selectButton->setEnabled(any && !isRemoving());
  if (m_exportButton) m_exportButton->setEnabled(any && !isRemoving());
}

// Walks groups and their copies up to the first reference copy. It runs at each opening of the
// menu, so the entry follows the current results.
bool SameFileDeleteViewController::hasReferenceCopies() const {
  if (!m_allTreeNode) return false;
  for (const auto& group : m_allTreeNode->children())
    for (const auto& leaf : group->children())
      if (dataOf(leaf.get())->reference) return true;
  return false;
}

// Sets one group's ticks from the rule and keeps three things in step: each leaf's selectNum, the
// list of selected leaves that a removal works from, and the group's own state and text. Unticked
// leaves are taken out of the list, so an earlier rule leaves nothing behind.
void SameFileDeleteViewController::applyKeepRule(const Node& group, const KeepChoice& choice) {
  SimpleNodeData* g = dataOf(group.get());
  if (!g) return;
  const dup::GroupTicks ticks = dup::ticksForGroup(*group, choice);
  const size_t n = group->numberOfChildren();
  size_t ticked = 0;
  for (size_t i = 0; i < n; ++i) {
    Node leaf = group->simpleChildAtIndex(i);
    SimpleNodeData* l = dataOf(leaf.get());
    l->selectNum = ticks.ticked[i] ? 1 : 0;
    if (ticks.ticked[i]) {
      m_allSelectNumArr.append(leaf);
      ++ticked;
    } else {
      m_allSelectNumArr.remove(leaf.get());
    }
  }
  // Group state: 0 for none ticked, 1 for all, 2 for some. Two of three copies ticked gives 2, and
  // refreshOutlineView() relies on that value to drop a group once a single copy is left.
  g->selectNum = ticked == 0 ? 0 : ticked == n ? 1 : 2;
  setGroupText(g, ticked, n);
}

// The choice is stored before the guard, so it is remembered even when there is no tree or a
// removal is running. Ticks change only in the shown tree, and the header box, buttons and count
// are refreshed once after all groups.
void SameFileDeleteViewController::selectByRule(const KeepChoice& choice) {
  m_keepChoice = choice;
  if (!m_treeData || isRemoving()) return;
  const size_t groups = m_treeData->numberOfChildren();
  for (size_t i = 0; i < groups; ++i) applyKeepRule(m_treeData->simpleChildAtIndex(i), m_keepChoice);
  changeAllSelectCheckBoxState();
  setRemoveButtonState();
  setSelectCount();
  reloadOutline();
}

// Returns at once; the rule is applied from the dialog's signal, and cancelling leaves both rule
// and ticks as they were.
void SameFileDeleteViewController::chooseKeepFolder() {
  auto* dialog = new QFileDialog(m_mainWindow, localized("Keep the copies in this folder"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setFileMode(QFileDialog::Directory);
  dialog->setOption(QFileDialog::ShowDirsOnly);
  dialog->setLabelText(QFileDialog::Accept, localized("Choose"));
  dialog->setDirectory(platform::decodePath(m_searchPath));
  dialog->setWindowModality(Qt::WindowModal);
  connect(dialog, &QFileDialog::filesSelected, this, [this](const QStringList& files) {
    if (!files.isEmpty()) selectByRule({KeepRule::InFolder, platform::encodePath(files.first())});
  });
  dialog->open();
}

void SameFileDeleteViewController::exportResults() {
  if (!m_allTreeNode || isRemoving()) return;
  auto* dialog = new QFileDialog(m_mainWindow, localized("Export the Duplicates"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  const QString csv = localized("CSV (*.csv)");
  const QString json = localized("JSON (*.json)");
  dialog->setNameFilters({csv, json});
  dialog->setDefaultSuffix(QStringLiteral("csv"));
  // The default suffix is added only to a name typed without one, so it has to follow the chosen
  // filter.
  connect(dialog, &QFileDialog::filterSelected, dialog, [dialog, json](const QString& filter) {
    dialog->setDefaultSuffix(filter == json ? QStringLiteral("json") : QStringLiteral("csv"));
  });
  dialog->selectFile(QStringLiteral("duplicates.csv"));
  dialog->setWindowModality(Qt::WindowModal);
  connect(dialog, &QFileDialog::fileSelected, this, [this, dialog, json](const QString& file) {
    // A .json or .csv ending beats the filter, whatever its case: "list.csv" under the JSON filter
    // is written as CSV. With another ending, such as "list.txt", the filter decides.
    const bool asJson = file.endsWith(QStringLiteral(".json"), Qt::CaseInsensitive) ||
                        (!file.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive) && dialog->selectedNameFilter() == json);
    const QString error = writeExport(file, asJson);
    if (!error.isEmpty()) {
      showSheet(localized("The list of duplicates could not be saved."), error, localized("OK"), QString(),
                [](int) {});
    } else {
      m_removalSummary->setText(localizedFormat("Saved the list to %@", {QFileInfo(file).fileName()}));
      m_removalSummary->setToolTip(file);
    }
  });
  dialog->open();
}

// Returns an empty string on success, otherwise the file name with the reason. QSaveFile writes to
// a temporary file and replaces the target only in commit(), so a failed export leaves an existing
// file as it was.
QString SameFileDeleteViewController::writeExport(const QString& file, bool json) const {
  QSaveFile out(file);
  if (!out.open(QIODevice::WriteOnly)) return localizedFormat("%@: %@", {file, out.errorString()});
  bool ok = true;
  // A short write counts as a failure. The callback returns nothing to the writer, so after the
  // first failure the remaining pieces are skipped here.
  auto write = [&](std::string_view piece) {
    if (ok && out.write(piece.data(), static_cast<qint64>(piece.size())) != static_cast<qint64>(piece.size()))
      ok = false;
  };
  if (json) {
    dup::writeResultsJson(m_allTreeNode.get(), write);
  } else {
    dup::writeResultsCsv(m_allTreeNode.get(), write);
  }
  if (!ok) {
    // Read before cancelling, so the message is the one from the failed write.
    const QString why = out.errorString();
    out.cancelWriting();
    return localizedFormat("%@: %@", {file, why});
  }
  // Buffered data may reach the disk only now, so a full disk can first show up here.
  if (!out.commit()) return localizedFormat("%@: %@", {file, out.errorString()});
  return {};
}

}  // namespace twinsift::dupscreen
