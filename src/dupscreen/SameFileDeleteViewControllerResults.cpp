// SPDX-License-Identifier: GPL-3.0-or-later
// The results page: the groups filed into the seven categories with their
// sizes, the category rows, the outline's check boxes and header box, the
// count line and the column sorts.
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "dupengine/FileCategory.h"
#include "dupscreen/CategoryRows.h"
#include "dupscreen/DuplicateOutlineModel.h"
#include "dupscreen/DuplicationLeftCell.h"
#include "dupscreen/NodeData.h"
#include "dupscreen/SameFileDeleteViewController.h"
#include "dupscreen/WorkspaceIconProvider.h"
#include "platform/PathText.h"
#include "ui_SameFileDeleteViewController.h"
#include "util/UtilityFunction.h"
#include "widgets/Localized.h"
#include "widgets/NewOutlineView.h"
#include "widgets/TextImageButton.h"

namespace twinsift::dupscreen {

using dup::SimpleNodeData;
using dup::SimpleTreeNode;
using widgets::localized;
using widgets::localizedFormat;
using Node = std::shared_ptr<SimpleTreeNode>;

namespace {

Node childOf(const Node& node, size_t i) { return node->simpleChildAtIndex(i); }

// The last component of a path ("/" for the root).
QString lastPathComponent(const std::string& path) {
  // The copy is shortened so that a trailing slash does not give an empty name: "/home/me/"
  // becomes "/home/me" and yields "me". The size check leaves "/" itself whole, and a path without
  // any slash comes back as it is.
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  if (p == "/") return QStringLiteral("/");
  const size_t slash = p.rfind('/');
  return platform::decodePath(slash == std::string::npos ? p : p.substr(slash + 1));
}

// The deepest folder that holds every one of `folders` (by the text of the
// paths); "" when only "/" does.
std::string sharedFolder(const std::vector<dup::SearchFolder>& folders) {
  std::string shared = folders.empty() ? std::string() : folders.front().path;
  for (const auto& f : folders) {
    // Cuts one component at a time until the folder fits: "/data/a/x" and "/data/b" go through
    // "/data/a" to "/data". Once the text is empty the loop stops for this folder and for those
    // after it, so the result can only get shorter.
    while (!shared.empty() && !dup::SearchFolders::isInside(f.path, shared)) {
      const size_t slash = shared.rfind('/');
      // A slash at position 0 means that only the root is left, which is reported as "" and not as
      // "/".
      shared = slash == std::string::npos || slash == 0 ? std::string() : shared.substr(0, slash);
    }
  }
  return shared;
}

}  // namespace

// ---------------------------------------------------------------------------
// Categories

const Node& SameFileDeleteViewController::treeForRow(int row) const {
  // The method returns a reference, so a row out of range needs an empty node that outlives the
  // call.
  static const Node none;
  if (row < 0 || row >= kCategoryRows) return none;
  // Code 0 stands for the whole result; another row goes through its category code, because row
  // numbers and codes do not run in the same order.
  return kRows[row].code == 0 ? m_allTreeNode : treeForCode(kRows[row].code);
}

// The cases are row numbers, not category codes: row 2 reads m_vedioSize, which constructSubtrees
// fills from code 3, and row 3 reads m_musicSize, which comes from code 2. A change to the order
// of kRows has to be repeated here.
uint64_t SameFileDeleteViewController::sizeForRow(int row) const {
  switch (row) {
    case 0: return m_docmentSize + m_vedioSize + m_musicSize + m_packageSize + m_pictureSize + m_otherSize;
    case 1: return m_docmentSize;
    case 2: return m_vedioSize;
    case 3: return m_musicSize;
    case 4: return m_packageSize;
    case 5: return m_pictureSize;
    case 6: return m_otherSize;
    default: return 0;
  }
}

int SameFileDeleteViewController::categoryCodeForExtension(const std::string& extendName) {
  return dup::categoryCodeForExtension(extendName);
}

void SameFileDeleteViewController::constructSubtrees() {
  // A new result comes with its largest groups first (equal sizes by name,
  // then date); the category trees take their groups in that order. The
  // copies inside a group keep the search's order, so that a group's box
  // keeps the copy found first, as twinsift-cli does.
  m_lastColumn = DuplicateOutlineModel::FileSize;
  // Together with the column set above, this makes showSortIndicator point at the size column,
  // descending. The flag on the next line lets applySortOrder tell this first order from one
  // chosen by a header click.
  m_sortDescending = true;
  m_naturalOrder = true;
  // The sort has to come before the filing below, which appends groups in the order it meets them
  // and never sorts the category trees itself.
  if (m_allTreeNode) m_allTreeNode->decendingSortChildrenBySize();
  // One pass over the groups: each lands in the first category whose list
  // names its extension, else in Others, and in no other category.
  Node roots[7];
  // Both arrays are indexed by category code. Slot 0 stays unused and roots[0] stays null, so a
  // code from categoryCodeForExtension has to lie between 1 and 6.
  uint64_t totals[7] = {};
  for (int c = 1; c <= 6; ++c) roots[c] = SimpleTreeNode::treeNodeWithData(SimpleNodeData::groupDataWithName("Root"));
  if (m_allTreeNode) {
    const size_t n = m_allTreeNode->numberOfChildren();
    for (size_t i = 0; i < n; ++i) {
      Node group = childOf(m_allTreeNode, i);
      SimpleNodeData* d = dataOf(group.get());
      // Mark is set when a group is filed, so a group is filed and counted once. It is not cleared
      // here, so the method expects a tree whose groups have not been through it before.
      if (!d || d->Mark) continue;
      const int code = categoryCodeForExtension(d->extendName);
      d->Mark = true;
      d->fileType = code;
      totals[code] += d->fileSize;
      // Inserting at the current child count appends, which keeps the largest groups first. The
      // same group node hangs in both the full tree and its category tree, so a selection made in
      // one view shows in the other.
      roots[code]->insertChild(group, roots[code]->numberOfChildren());
    }
  }
  m_docTreeNode = roots[1];
  m_musicTreeNode = roots[2];
  m_vedioTreeNode = roots[3];
  m_pkgTreeNode = roots[4];
  m_picTreeNode = roots[5];
  m_otherTreeNode = roots[6];
  m_docmentSize = totals[1];
  m_musicSize = totals[2];
  m_vedioSize = totals[3];
  m_packageSize = totals[4];
  m_pictureSize = totals[5];
  m_otherSize = totals[6];
  // The lookup reads the tree members, so it has to wait until they are assigned above.
  m_treeData = treeForRow(m_remberWitchSelect);
  // Paths show below the folder searched; from several, below the folder
  // they share (whole when that is "/").
  m_model->setBasePath(m_scanFolders.size() > 1 ? sharedFolder(m_scanFolders) : m_searchPath);
  m_model->setTreeData(m_treeData);
  // Setting the indicator is enough here, since the groups were sorted before they were filed.
  showSortIndicator();
  updateSelectAndExport();
}

void SameFileDeleteViewController::showSameFileSize() {
  // The loop ends at the shorter of the two, so rows that have no cell yet are passed over.
  for (int i = 0; i < kCategoryRows && i < static_cast<int>(m_allViewArr.size()); ++i) {
    const uint64_t size = sizeForRow(i);
    m_allViewArr[i]->setSizeTextFieldString(
        size == 0 ? QStringLiteral("0.0KB") : QString::fromStdString(util::UtilityFunction::convertVolSpace(size)));
  }
}

void SameFileDeleteViewController::resetOulineView() {
  // The model lets go of the tree first, so that it is not left showing groups while they are
  // dropped below.
  m_model->setTreeData(nullptr);
  m_treeData.reset();
  // The trees share their groups; dropping every root frees them all.
  m_allTreeNode.reset();
  m_docTreeNode.reset();
  m_musicTreeNode.reset();
  m_vedioTreeNode.reset();
  m_picTreeNode.reset();
  m_pkgTreeNode.reset();
  m_otherTreeNode.reset();
  // The sizes go to zero before showSameFileSize runs, which then writes "0.0KB" in the rows.
  m_musicSize = m_packageSize = m_pictureSize = m_vedioSize = m_otherSize = m_docmentSize = 0;
  m_ui->outline->setRowNum(QModelIndex());
  showSameFileSize();
  updateSelectAndExport();
}

QString SameFileDeleteViewController::nameOfSelectedRow() const {
  // The result is the place named in the count line: the number of folders or the folder's own
  // name for row 0, the category title for the other rows.
  if (m_remberWitchSelect == 0 && m_scanFolders.size() > 1)
    return localizedFormat("%d folders", {QString::number(m_scanFolders.size())});
  if (m_remberWitchSelect == 0) return lastPathComponent(m_searchPath);
  return localized(kRows[std::clamp(m_remberWitchSelect, 0, kCategoryRows - 1)].title);
}

// The tree has two levels, groups and their copies, and only the copies count: groups of 2, 2 and
// 5 copies give 9. Without a tree the count is 0.
unsigned long SameFileDeleteViewController::leafCountOfShownTree() const {
  if (!m_treeData) return 0;
  unsigned long count = 0;
  const size_t n = m_treeData->numberOfChildren();
  for (size_t i = 0; i < n; ++i) count += m_treeData->childAtIndex(i)->numberOfChildren();
  return count;
}

void SameFileDeleteViewController::refViewBgColor(const platform::Notification& notification) {
  // The pointer form of any_cast gives null on another type instead of throwing, so a notification
  // without a map, without "rowNum" or with a number that is not an int changes nothing.
  const auto* info = std::any_cast<platform::UserInfo>(&notification.object);
  if (!info) return;
  auto it = info->find("rowNum");
  if (it == info->end()) return;
  const int* row = std::any_cast<int>(&it->second);
  if (row) selectCategoryRow(*row);
}

void SameFileDeleteViewController::selectCategoryRow(int row) {
  if (row < 0 || row >= kCategoryRows) return;
  // The row is stored before anything else because nameOfSelectedRow, called for the count line
  // below, reads it.
  m_remberWitchSelect = row;
  m_treeData = treeForRow(row);
  if (m_treeData) changeAllSelectCheckBoxState();
  // Needed for the case without a tree, where changeAllSelectCheckBoxState, which also writes this
  // line, was not called.
  showSelectCountWithFileCount(leafCountOfShownTree(), nameOfSelectedRow());
  m_model->setTreeData(m_treeData);
  // A category's tree keeps the order its groups were filed in; it follows
  // the header's order like the tree shown before it.
  applySortOrder();
  // An invalid index takes away the marked row, which belonged to the tree shown before.
  m_ui->outline->setRowNum(QModelIndex());
  for (DuplicationLeftCell* cell : m_allViewArr) cell->setHiglightImage(false);
  m_allViewArr[row]->setHiglightImage(true);
}

// ---------------------------------------------------------------------------
// Selection

void SameFileDeleteViewController::reloadOutline() { m_model->reloadData(); }

void SameFileDeleteViewController::showSheet(const QString& text, const QString& informative,
                                             const QString& defaultButton, const QString& otherButton,
                                             std::function<void(int)> ended) {
  // The box is opened without blocking, so this method returns before there is an answer; the
  // result reaches the caller only through `ended`. The box deletes itself when it closes.
  auto* box = new QMessageBox(QMessageBox::Warning, QString(), text, QMessageBox::NoButton, m_mainWindow);
  box->setInformativeText(informative);
  QPushButton* first = box->addButton(defaultButton, QMessageBox::AcceptRole);
  if (!otherButton.isEmpty()) box->addButton(otherButton, QMessageBox::RejectRole);
  box->setDefaultButton(first);
  box->setWindowModality(Qt::WindowModal);
  box->setAttribute(Qt::WA_DeleteOnClose);
  // While this is set, setSelectState opens no second question.
  m_alert = box;
  connect(box, &QMessageBox::finished, this, [this, box, first, ended](int) {
    if (m_alert == box) m_alert = nullptr;  // answered: another sheet may come (the box goes later)
    // `ended` gets 1 when the default button was clicked and 0 otherwise. It runs after m_alert is
    // cleared, so it may open a sheet of its own.
    ended(box->clickedButton() == first ? 1 : 0);
  });
  box->open();
}

QString SameFileDeleteViewController::sizeText(uint64_t bytes) {
  return QString::fromStdString(util::UtilityFunction::convertVolSpace(bytes));
}

// Flips the box of a copy or a group, taking the new state from the old one. A copy's selectNum is
// 0 or 1; a group's is 0 for no copy selected, 1 for every copy and 2 for some of them.
void SameFileDeleteViewController::outlineViewSetObjectValue(const Node& item) {
  SimpleNodeData* d = dataOf(item.get());
  if (!d || (d->isLeaf && d->reference)) return;  // a reference copy is locked
  if (d->isLeaf) {
    Node group = std::static_pointer_cast<SimpleTreeNode>(item->nodeParent());
    SimpleNodeData* g = dataOf(group.get());
    if (d->selectNum) {
      d->selectNum = 0;
      m_allSelectNumArr.remove(item.get());
      if (g) {
        const size_t n = group->numberOfChildren();
        size_t unselected = 0;
        for (size_t i = 0; i < n; ++i) unselected += dataOf(group->childAtIndex(i).get())->selectNum ? 0 : 1;
        // This copy was just cleared, so the group can no longer be fully selected and 1 is ruled
        // out. With 3 copies, clearing one of three selected leaves 1 unselected and gives 2;
        // clearing the last selected one leaves 3 and gives 0.
        g->selectNum = unselected == n ? 0 : 2;
        setGroupText(g, n - unselected, n);
      }
      setSelectCount();
    } else {
      // The selection may not have changed when this returns: if a question is asked, alertEnded
      // finishes the work later.
      setSelectState(item);
    }
  } else {
    const size_t n = item->numberOfChildren();
    // A partly selected group (2) takes the other branch, so a click on it clears the group and
    // does not complete it.
    if (d->selectNum == 0) {
      // Every copy but the last, none in a reference folder.
      applyKeepRule(item, {});
    } else {
      for (size_t i = 0; i < n; ++i) {
        Node leaf = childOf(item, i);
        dataOf(leaf.get())->selectNum = 0;
        m_allSelectNumArr.remove(leaf.get());
      }
      d->selectNum = 0;
      setGroupText(d, 0, n);
      setSelectCount();
    }
  }
  setRemoveButtonState();
  // This also rewrites the count line, which the keep rule and setSelectState branches above leave
  // to it.
  changeAllSelectCheckBoxState();
  reloadOutline();
}

// Expects a copy that is not selected yet: `s` counts the others that are, and this one is added
// to it as s + 1.
void SameFileDeleteViewController::setSelectState(const Node& leaf) {
  Node group = std::static_pointer_cast<SimpleTreeNode>(leaf->nodeParent());
  SimpleNodeData* g = dataOf(group.get());
  if (!g) return;
  const size_t n = group->numberOfChildren();
  size_t s = 0, locked = 0;
  for (size_t i = 0; i < n; ++i) {
    s += dataOf(group->childAtIndex(i).get())->selectNum ? 1 : 0;
    locked += dataOf(group->childAtIndex(i).get())->reference ? 1 : 0;
  }
  // With 3 copies and 2 selected, 2 + 1 reaches 3 and the question comes. A group with a reference
  // copy needs no question, since that copy is locked and remains.
  if (locked == 0 && s + 1 >= n) {
    // This would select every copy of the file: ask first.
    if (m_alert) return;
    // The leaf is captured as a shared pointer, so the node is still there when the answer comes.
    // Until then neither its state nor the list is touched.
    showSheet(localized("Are you sure you want to delete all the duplicate files?"), QStringLiteral(" "), localized("OK"),
              localized("Cancel"), [this, leaf](int code) { alertEnded(code, leaf); });
    return;
  }
  m_pathAnimation->animateButtonSEL(m_ui->outline, m_ui->trashBtn, WorkspaceIconProvider::icon(dataOf(leaf.get())->iconRep),
                                    m_ui->detailView);
  dataOf(leaf.get())->selectNum = 1;
  m_allSelectNumArr.append(leaf);
  // Always "some": either a locked copy stays unselected, or the check above has shown that
  // another copy is left.
  g->selectNum = 2;
  setGroupText(g, s + 1, n);
}

void SameFileDeleteViewController::alertEnded(int code, const Node& leaf) {
  if (code != 1) return;
  Node group = std::static_pointer_cast<SimpleTreeNode>(leaf->nodeParent());
  SimpleNodeData* g = dataOf(group.get());
  if (!g) return;
  dataOf(leaf.get())->selectNum = 1;
  // The question is asked only for the last unselected copy, so the group is now full. This and
  // the append below come before changeAllSelectCheckBoxState, which reads both the group states
  // and the list.
  g->selectNum = 1;
  m_allSelectNumArr.append(leaf);
  changeAllSelectCheckBoxState();
  setGroupText(g, group->numberOfChildren(), group->numberOfChildren());
  reloadOutline();
  m_pathAnimation->animateButtonSEL(m_ui->outline, m_ui->trashBtn, WorkspaceIconProvider::icon(dataOf(leaf.get())->iconRep),
                                    m_ui->detailView);
}

void SameFileDeleteViewController::callBackDeleteItemWithIndex() {
  setRemoveButtonState();
  m_ui->stopBtn->setButtonEnabled(!m_allSelectNumArr.empty());
  setSelectCount();
}

void SameFileDeleteViewController::setAllSelectOrNoSelect(bool on) {
  // With nothing to select, the header box goes back to unchecked.
  if (!m_treeData || m_treeData->numberOfChildren() == 0) {
    m_button->setChecked(false);
    return;
  }
  const size_t groups = m_treeData->numberOfChildren();
  if (on) {
    // Every group by the rule of the "Select" menu (by default: all but the last).
    for (size_t gi = 0; gi < groups; ++gi) applyKeepRule(childOf(m_treeData, gi), m_keepChoice);
    m_button->setImage(QStringLiteral("option_a"));
  } else {
    updateCheckBox();
  }
  setRemoveButtonState();
  setSelectCount();
  reloadOutline();
}

// Clears the selection of the shown tree only. Copies selected in another category stay in the
// list and stay counted.
void SameFileDeleteViewController::updateCheckBox() {
  if (m_treeData) {
    // The pointers serve only for the lookup below; m_treeData keeps the leaves alive meanwhile.
    std::unordered_set<const dup::TreeNode*> shown;
    const size_t groups = m_treeData->numberOfChildren();
    for (size_t gi = 0; gi < groups; ++gi) {
      Node group = childOf(m_treeData, gi);
      const size_t n = group->numberOfChildren();
      for (size_t i = 0; i < n; ++i) {
        const dup::TreeNode* leaf = group->childAtIndex(i).get();
        dataOf(leaf)->selectNum = 0;
        shown.insert(leaf);
      }
      dataOf(group.get())->selectNum = 0;
      setGroupText(dataOf(group.get()), 0, n);
    }
    // One pass over the list for all the leaves of the shown tree.
    m_allSelectNumArr.removeIf([&shown](const Node& leaf) { return shown.count(leaf.get()) != 0; });
  }
  m_button->setChecked(false);
  m_button->setImage(QStringLiteral("option_no"));
  reloadOutline();
}

void SameFileDeleteViewController::changeAllSelectCheckBoxState() {
  size_t groups = 0, none = 0, all = 0;
  if (m_treeData) {
    groups = m_treeData->numberOfChildren();
    for (size_t i = 0; i < groups; ++i) {
      const int s = dataOf(m_treeData->childAtIndex(i).get())->selectNum;
      none += s == 0;
      all += s == 1;
    }
  }
  // Tested first so that an empty tree, where 0 equals 0, shows an unchecked box and not a full
  // one. Groups with states 0, 0, 1 and 2 give none = 2 and all = 1 of 4, hence the partial
  // picture.
  if (none == groups) {
    m_button->setChecked(false);
    m_button->setImage(QStringLiteral("option_no"));
  } else {
    m_button->setChecked(true);
    m_button->setImage(all == groups ? QStringLiteral("option_yes") : QStringLiteral("option_a"));
  }
  showSelectCountWithFileCount(leafCountOfShownTree(), nameOfSelectedRow());
}

// The list spans all categories, so the button can be enabled while the shown tree has no selected
// copy.
void SameFileDeleteViewController::setRemoveButtonState() { m_ui->stopBtn->setButtonEnabled(!m_allSelectNumArr.empty()); }

namespace {
// "selected 0 file in All", or with the space the selected copies take:
// "selected 3 files (12.40 MB) in All".
QString selectedPart(const SelectionList& selection) {
  if (selection.empty()) return localizedFormat("selected %d %@ in All", {QStringLiteral("0"), localized("file")});
  return localizedFormat("selected %d %@ (%@) in All",
                         {QString::number(selection.size()), localized("files"),
                          SameFileDeleteViewController::sizeText(selection.bytes())});
}
}  // namespace

// The two halves have different scopes: the count is for the shown row, the selection for the
// whole result, as in "120 files in Music, selected 3 files (12.40 MB) in All."
void SameFileDeleteViewController::showSelectCountWithFileCount(unsigned long count, const QString& pathName) {
  const QString first = localizedFormat("%lu files in %@", {QString::number(count), pathName});
  m_ui->titleLabel->setText(localizedFormat("%@, %@.", {first, selectedPart(m_allSelectNumArr)}));
  m_ui->titleLabel->setToolTip(first);
}

void SameFileDeleteViewController::setSelectCount() {
  const QString text = m_ui->titleLabel->text();
  const qsizetype comma = text.indexOf(QLatin1Char(','));
  const QString head = comma < 0 ? text : text.left(comma);
  m_ui->titleLabel->setText(localizedFormat("%@, %@.", {head, selectedPart(m_allSelectNumArr)}));
}

bool SameFileDeleteViewController::outlineViewShouldSelectItem(const Node& item) {
  m_ui->outline->setRowNum(m_model->indexForNode(item.get()));
  reloadOutline();
  // Groups and copies alike leave their name here, and no item is refused.
  if (SimpleNodeData* d = dataOf(item.get())) m_openItemPath = d->name;
  return true;
}

namespace {
// The click handler, applySortOrder and showSortIndicator all ask here, so a new sortable column
// has to be added to this list as well as to the model's sort.
bool isSortColumn(int column) {
  return column == DuplicateOutlineModel::NameColumn || column == DuplicateOutlineModel::FileSize ||
         column == DuplicateOutlineModel::ModifyDate;
}
}  // namespace

void SameFileDeleteViewController::outlineViewDidClickTableColumn(int column) {
  // A column without a key (the boxes, the counts) sorts nothing: the order
  // stays, and so does the indicator that names it (the header moved it).
  if (!isSortColumn(column)) {
    showSortIndicator();
    return;
  }
  // Another column starts ascending, the same one turns round. A new result counts as sorted by
  // size descending, so the first click on the size column gives ascending.
  if (column != m_lastColumn) {
    m_sortDescending = false;
    m_lastColumn = column;
  } else {
    m_sortDescending = !m_sortDescending;
  }
  // From here on the header decides the order, across category changes too, until
  // constructSubtrees sets the flag again.
  m_naturalOrder = false;
  applySortOrder();
  reloadOutline();
}

void SameFileDeleteViewController::applySortOrder() {
  // Kept apart from a header sort by size descending, although both show the same indicator.
  if (m_naturalOrder) {
    m_model->sortGroupsLargestFirst();
  } else if (isSortColumn(m_lastColumn)) {
    m_model->sortByColumn(m_lastColumn, m_sortDescending);
  }
  showSortIndicator();
}

void SameFileDeleteViewController::showSortIndicator() {
  // One indicator, on the column the order follows.
  auto* header = m_ui->outline->header();
  if (!isSortColumn(m_lastColumn)) {
    header->setSortIndicatorShown(false);
    return;
  }
  header->setSortIndicator(m_lastColumn, m_sortDescending ? Qt::DescendingOrder : Qt::AscendingOrder);
  header->setSortIndicatorShown(true);
}

}  // namespace twinsift::dupscreen
