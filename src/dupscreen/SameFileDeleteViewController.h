// SPDX-License-Identifier: GPL-3.0-or-later
// The "Duplicate File Finder" tab: its three pages and what happens on them.
//
//   start page (view)          choose a folder (sheet) or drop one
//   progress page              circular percentage, bar, the path being read, "Stop"
//   results page (detailView)  seven categories, the outline with check boxes,
//                              the count line, "Remove"
//
// A scan runs the engine's search on a worker thread (WorkerThreadRunner);
// the GUI thread polls its progress and current path every 0.1 s. Shown
// progress never goes below 6 % and never backwards within a scan; a new
// scan starts again at 0 %. "Stop" brings the start page back after 1.5 s,
// whatever the worker does meanwhile; without a stop the results page comes
// one second after the search ends.
//
// A stopped scan's worker may still run while a new scan starts. Each scan
// has its own search object, kept alive by its worker until that ends; the
// completion of a scan that is no longer the current one changes nothing.
//
// Several folders: the chooser and drops take several at once; one folder
// chosen or dropped while the start page's folder list is empty is scanned
// at once, as ever; several, or any while the list holds folders, join the
// list (SearchFolderList), which is scanned with its "Scan" button. A
// folder of the list can be a reference folder: its copies are compared but
// locked on the results page (a padlock instead of a box) and never ticked
// nor removed.
//
// Selection rules (the outline's check boxes): a group's box selects every
// copy but its last; the header box ticks every group by the rule last
// chosen in the "Select" menu (dupengine/KeepRules.h; by default the same
// as a group's box); selecting the last unselected copy of a group asks
// "Are you sure you want to delete all the duplicate files?" first. A copy
// in a reference folder is never ticked. "Export…" saves the results as CSV
// or JSON (SameFileDeleteViewControllerKeep.cpp). The
// selected leaves are listed once each in allSelectNumArr; the Remove button
// is enabled exactly while that list is not empty.
//
// A scan that has nothing to show says why on the results page: the folder
// cannot be read (with the reason), is no longer there (moved or removed
// while it was scanned), holds no file to compare, or has no duplicates.
// Every new result opens on "All", largest groups first; the header sorts by
// name, size or date (a new column ascending, the same column again flips).
//
// Removal (SameFileDeleteViewControllerRemoval.cpp): "Remove" asks "Delete N
// files (size) permanently?", waits 0.5 s, then a worker removes each
// selected leaf with DuplicateRemover::removeCopy() and hands every removed
// leaf to the GUI thread, waiting until the trees, sizes and counts are
// pruned before it goes on. The copies that stay are listed with their
// reasons in a sheet the user can copy from; when rights kept them it reads
// "Some files that require admin access can't be removed!" and the padlock
// blinks. A line beside the bin says what was freed and what stayed. The
// padlock opens and closes the administrator session, says why when rights
// cannot be asked for (no authentication agent, no polkit), and
// "changeLockState" keeps every padlock in step. No scan starts while a
// removal runs.
//
// The code follows the pages: SameFileDeleteViewController.cpp (construction,
// set-up, start page), ...Scan.cpp (progress page), ...Results.cpp
// (categories, selection, sorts) and ...Removal.cpp.
//
// GUI thread only, apart from the worker.
#pragma once

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dupengine/DuplicateFilesOpt.h"
#include "dupengine/KeepRules.h"
#include "dupengine/SimpleTreeNode.h"
#include "dupscreen/PathAnimation.h"
#include "dupscreen/SelectionList.h"
#include "platform/NotificationCenter.h"
#include "removal/RemovalMode.h"
#include "widgets/DragView.h"

class QLabel;
class QMenu;

class QPushButton;
class QWidget;

namespace Ui {
class SameFileDeleteViewController;
}

namespace twinsift::widgets {
class AnimationHoverImageView;
class HeaderCheckBox;
class ImageView;
class NewOutlineView;
class ReportSheet;
class TCImageButton;
class TextImageButton;
}  // namespace twinsift::widgets

namespace twinsift::dupscreen {

class Animation;
class DuplicateOutlineModel;
class DuplicationLeftCell;
class RemovalConfirmation;
class SearchFolderList;
class SameFileDeleteViewControllerDelegate;
class TSPCircularProgressIndicator;
class WorkerThreadRunner;
class WorkspaceIconProvider;

class SameFileDeleteViewController final : public QObject,
                                           public widgets::DragViewDelegate,
                                           public PathAnimationDelegate {
  Q_OBJECT
 public:
  // The category rows: 0 All, 1 Documents, 2 Videos, 3 Music, 4 Archives,
  // 5 Pictures, 6 Others; the category codes of the groups are 1 Documents,
  // 2 Music, 3 Videos, 4 Archives, 5 Pictures, 6 Others.
  static constexpr int kCategoryRows = 7;

  // Loads the pages from the interface file `nibName` and sets them up.
  explicit SameFileDeleteViewController(const QString& nibName, QObject* parent = nullptr);
  ~SameFileDeleteViewController() override;

  void setDelegate(SameFileDeleteViewControllerDelegate* delegate) { m_delegate = delegate; }  // not owned
  // The parent of the folder chooser and the alerts. Not owned.
  void setMainWindow(QWidget* window) { m_mainWindow = window; }
  QWidget* mainWindow() const { return m_mainWindow; }

  // Pages. The controller owns them wherever they are shown.
  QWidget* view() const { return fristView(); }
  QWidget* fristView() const;
  QWidget* progressageView() const;
  QWidget* detailView() const;

  // --- start page and scan ---
  void clickScanBtn();  // the folder chooser, as a sheet on the main window
  void viewDragAction(const std::string& path) override;
  void viewDragFolders(const std::vector<std::string>& paths) override;
  // Folders from the chooser or a drop: one into an empty list is scanned at
  // once, the others join the list.
  void takeChosenFolders(const std::vector<std::string>& paths);
  void clickAddFolders();  // the chooser, adding to the list
  void scanFolderList();   // the list's "Scan"
  SearchFolderList* searchFolderList() const { return m_folderList; }
  // The folders of the current or last scan (one, unless the list was scanned).
  std::vector<dup::SearchFolder> scanFolders() const;
  void updatePathString(const std::string& path);
  void searchBtnClicked();  // starts a scan of searchPath()
  void stopScanBtnClicked();
  void backButtonAction();  // the results page's back button
  void openHttpOfOrvant();
  void forwardViewForAnimation();
  void backViewForAnimation();
  // The 0.1 s poll: progress, then the current path and its icon.
  void getPathForSreachDuplicate();
  void getPrograss();
  // The progress rule on one value read from the search.
  void applyPrograss(double p);
  void delayBtnChangeStateTime();

  // --- results ---
  void refViewBgColor(const platform::Notification& notification);
  void selectCategoryRow(int row);  // what a click on a category row does
  void constructSubtrees();
  // The category code of a group's extension (1-5), 6 when none matches.
  static int categoryCodeForExtension(const std::string& extendName);
  // A size as the results page shows it ("129.40 MB").
  static QString sizeText(uint64_t bytes);
  void showSameFileSize();
  void resetOulineView();
  void changeAllSelectCheckBoxState();
  void setAllSelectOrNoSelect(bool on);  // the header box's action with its new state
  void setSelectState(const std::shared_ptr<dup::SimpleTreeNode>& leaf);
  // The answer of the "delete all the duplicate files" sheet: 1 = OK.
  void alertEnded(int code, const std::shared_ptr<dup::SimpleTreeNode>& leaf);
  void setRemoveButtonState();
  void updateCheckBox();
  void showSelectCountWithFileCount(unsigned long count, const QString& pathName);
  void setSelectCount();
  void callBackDeleteItemWithIndex() override;
  // A click on an item's check box (the outline's value edit of "Checkbox").
  void outlineViewSetObjectValue(const std::shared_ptr<dup::SimpleTreeNode>& item);
  // The outline asks before selecting a row: highlights it and remembers its name.
  bool outlineViewShouldSelectItem(const std::shared_ptr<dup::SimpleTreeNode>& item);
  void outlineViewDidClickTableColumn(int column);
  // Keep rules and export (SameFileDeleteViewControllerKeep.cpp).
  void selectByRule(const dup::KeepChoice& choice);  // a "Select" menu item
  const dup::KeepChoice& keepChoice() const { return m_keepChoice; }
  void applyKeepRule(const std::shared_ptr<dup::SimpleTreeNode>& group, const dup::KeepChoice& choice);
  bool hasReferenceCopies() const;
  void exportResults();  // "Export…": the save dialog
  // Writes the results to `file` as JSON or CSV; "" when saved, else why not.
  QString writeExport(const QString& file, bool json) const;
  QPushButton* selectButton() const { return m_selectButton; }
  QMenu* selectMenu() const { return m_selectMenu; }
  QPushButton* exportButton() const { return m_exportButton; }

  // --- removal ---
  void removeBtnClicked();
  // The answer of the removal's confirmation sheet: 1 = "Delete".
  void alertEndedAContext(int code);
  void doRemoveDuplicateAction();
  void delDuplicateItems();
  void deleteUpView(const std::shared_ptr<dup::SimpleTreeNode>& leaf);
  void refreshOutlineView(const std::shared_ptr<dup::SimpleTreeNode>& leaf);
  void deleteParentNode(const std::shared_ptr<dup::SimpleTreeNode>& group);
  void deleteFinished(WorkerThreadRunner* runner);
  // A copy the removal left, and why (RemovalOutcome::describe()); wantsRights:
  // the caller's rights were not enough.
  struct StayedCopy {
    std::string path;
    std::string reason;
    bool wantsRights = false;
  };
  // The sheet that lists the copies that stayed (when some did and the
  // removal was not stopped).
  void alertCanNotRemoveSome(const std::vector<StayedCopy>& stayed);
  // The line beside the bin after a removal: what it freed and what stayed.
  void showRemovalSummary(size_t removed, uint64_t freed, size_t stayed, bool stopped);
  QLabel* removalSummary() const { return m_removalSummary; }
  void alertDidEnd();
  void stopRemoveBtnClicked();
  void openFinderBtnClicked();
  void openViewNewLink();
  void RevealInFinderBtnClicked();
  // The padlock.
  void addLock();
  void unlockRigths();
  void changeLockState();
  // After the padlock could not be opened: why, unless the password dialog
  // was simply dismissed.
  void reportRefusedRights();
  widgets::TCImageButton* lockButton() const { return m_lockButton; }
  bool isRemoving() const { return m_twRemoveDupFiles != nullptr; }
  const std::vector<std::shared_ptr<dup::SimpleTreeNode>>& delNodesArr() const { return m_delNodesArr; }
  int progressNum() const { return m_progressNum; }
  // Tests: runs on the removal's worker before each file.
  void setRemoveWorkerHook(std::function<void(const std::string& path)> hook) { m_removeHook = std::move(hook); }

  // --- state, for the window and tests ---
  const std::string& searchPath() const { return m_searchPath; }
  // The one folder the next scan searches (the list's folders no longer).
  void setSearchPath(const std::string& path) {
    m_searchPath = path;
    m_scanFolders.clear();
  }
  bool bSearchFinished() const { return m_bSearchFinished; }
  bool isStopScan() const { return m_isStopScan; }
  bool duplicateScaned() const { return m_duplicateScaned; }
  float prograssNum() const { return m_prograssNum; }
  int remberWitchSelect() const { return m_remberWitchSelect; }
  const std::string& openItemPath() const { return m_openItemPath; }
  int lastColumn() const { return m_lastColumn; }
  bool sortDescending() const { return m_sortDescending; }
  SelectionList& allSelectNumArr() { return m_allSelectNumArr; }
  const std::shared_ptr<dup::SimpleTreeNode>& allTreeNode() const { return m_allTreeNode; }
  void setAllTreeNode(std::shared_ptr<dup::SimpleTreeNode> root) { m_allTreeNode = std::move(root); }
  const std::shared_ptr<dup::SimpleTreeNode>& treeData() const { return m_treeData; }
  // The root of a category row's tree (row 0: allTreeNode).
  const std::shared_ptr<dup::SimpleTreeNode>& treeForRow(int row) const;
  uint64_t sizeForRow(int row) const;
  const std::shared_ptr<dup::DuplicateFilesOpt>& duplicateOpt() const { return m_duplicateOpt; }
  bool isSearchRunning() const { return m_twDuplicateSearch != nullptr; }
  // Stopped scans whose workers have not ended yet.
  size_t retiredSearchCount() const { return m_retiredSearches.size(); }

  DuplicateOutlineModel* outlineModel() const { return m_model; }
  widgets::NewOutlineView* outline() const;
  widgets::HeaderCheckBox* headerCheckBox() const { return m_button; }
  QLabel* titleLabel() const;
  QLabel* scanPathLabel() const;
  QLabel* nameTextStr() const;
  widgets::ImageView* imageView() const;
  QWidget* loadPathView() const;
  TSPCircularProgressIndicator* progress() const;
  Animation* animation() const;
  widgets::TextImageButton* stopBtn() const;
  widgets::TextImageButton* stopScanBtn() const;
  widgets::TextImageButton* stopRemoveBtn() const { return m_stopRemoveBtn; }
  widgets::TCImageButton* pathChoseBtn() const;
  widgets::TCImageButton* backButton() const;
  widgets::TCImageButton* openBtn() const;
  widgets::TCImageButton* RevealFinder() const;
  QWidget* btnBgView() const;
  QWidget* bottomBgView() const;
  QWidget* leftView() const;
  QPushButton* searchBtn() const;
  QPushButton* trashBtn() const;
  widgets::DragView* dragView() const;
  widgets::AnimationHoverImageView* animationHoverImageView() const;
  const std::vector<DuplicationLeftCell*>& allViewArr() const { return m_allViewArr; }
  PathAnimation* pathAnimation() const { return m_pathAnimation; }
  // The sheet up on the main window, if it is a message box / the list of
  // copies that stayed.
  QMessageBox* currentAlert() const { return qobject_cast<QMessageBox*>(m_alert.data()); }
  widgets::ReportSheet* currentReport() const;
  // The removal's confirmation while it is up; the mode of the last removal.
  RemovalConfirmation* currentConfirmation() const;
  removal::RemovalMode removalMode() const { return m_removalMode; }

  // Tests: runs on the worker before each search starts (e.g. to hold an old
  // search back while a new one runs).
  void setSearchWorkerHook(std::function<void(const std::string& path)> hook) { m_workerHook = std::move(hook); }
  // Tests: runs on the worker once the folder has been walked, before its
  // files are compared (e.g. to move the folder away mid-scan).
  void setSearchWalkedHook(std::function<void(const std::string& path)> hook) { m_walkedHook = std::move(hook); }

 private:
  void loadView();
  void awakeFromNib();
  void headerView();
  void searchFinished(WorkerThreadRunner* runner);
  // The outline's line while it has no rows: why the search (error, an
  // errno) or the folder (no candidates) gave nothing, or that it has no
  // duplicates.
  void showEmptyState(int error, uint64_t candidates);
  void setUpSelectAndExport();
  void updateSelectAndExport();
  void chooseKeepFolder();
  void scanChosenFolder(const std::string& path);
  void retire(WorkerThreadRunner* runner);
  // Moves the current-path view onto the page that does the work.
  void placeLoadPathView(QWidget* slot);
  QString nameOfSelectedRow() const;
  unsigned long leafCountOfShownTree() const;
  void setCircularValue(double p);
  void reloadOutline();
  // Sorts the shown tree by lastColumn and sortDescending; the header shows it.
  void applySortOrder();
  void showSortIndicator();
  // A window-modal sheet on the main window; `ended` gets 1 for the default
  // button, 0 otherwise. It is currentAlert() while it is up.
  void showSheet(const QString& text, const QString& informative, const QString& defaultButton,
                 const QString& otherButton, std::function<void(int)> ended);
  void drawLockButton();
  void updateLeftSize(int32_t fileType, uint64_t size);
  const std::shared_ptr<dup::SimpleTreeNode>& treeForCode(int32_t fileType) const;
  void stopRemovalForDestruction();

  std::unique_ptr<Ui::SameFileDeleteViewController> m_ui;
  QPointer<QWidget> m_holder;  // the interface file's root; the pages leave it
  SameFileDeleteViewControllerDelegate* m_delegate = nullptr;
  QPointer<QWidget> m_mainWindow;
  widgets::TextImageButton* m_stopRemoveBtn = nullptr;
  QLabel* m_removalSummary = nullptr;
  SearchFolderList* m_folderList = nullptr;
  std::vector<dup::SearchFolder> m_scanFolders;  // set when the list is scanned
  QPushButton* m_selectButton = nullptr;
  QMenu* m_selectMenu = nullptr;
  QPushButton* m_exportButton = nullptr;
  dup::KeepChoice m_keepChoice;
  widgets::HeaderCheckBox* m_button = nullptr;
  DuplicateOutlineModel* m_model = nullptr;
  PathAnimation* m_pathAnimation = nullptr;
  QPointer<QDialog> m_alert;  // the sheet that is up
  std::vector<DuplicationLeftCell*> m_allViewArr;
  std::shared_ptr<WorkspaceIconProvider> m_iconProvider;

  std::shared_ptr<dup::SimpleTreeNode> m_treeData, m_allTreeNode, m_docTreeNode, m_musicTreeNode, m_vedioTreeNode,
      m_picTreeNode, m_pkgTreeNode, m_otherTreeNode;
  uint64_t m_musicSize = 0, m_packageSize = 0, m_pictureSize = 0, m_vedioSize = 0, m_otherSize = 0,
           m_docmentSize = 0;
  SelectionList m_allSelectNumArr;

  std::shared_ptr<dup::DuplicateFilesOpt> m_duplicateOpt;
  std::unique_ptr<WorkerThreadRunner> m_twDuplicateSearch;
  std::vector<std::unique_ptr<WorkerThreadRunner>> m_retiredSearches;  // stopped scans still finishing
  std::vector<std::unique_ptr<WorkerThreadRunner>> m_endedSearches;    // joined once their completion has returned
  std::function<void(const std::string&)> m_workerHook;
  std::function<void(const std::string&)> m_walkedHook;
  QTimer m_newTimer;
  unsigned m_scanGeneration = 0;  // tells delayed steps of an old scan from the current one

  int m_remberWitchSelect = 0;
  int m_lastColumn = -1;
  bool m_sortDescending = false;
  // No header was clicked since the result came: groups largest first, the
  // copies in the search's order.
  bool m_naturalOrder = false;
  std::string m_openItemPath;
  std::string m_searchPath;
  std::optional<std::string> m_shownSearchFile;  // the current file last drawn by the poll
  float m_prograssNum = 0;
  int m_progressNum = 1;
  bool m_bSearchFinished = true;
  bool m_duplicateScaned = false;
  bool m_isStopScan = false;
  bool m_searchesHidden = false;  // the current scan lists hidden files
  bool m_isClickStopRemove = false;

  // Removal.
  struct RemovalTask;
  std::shared_ptr<RemovalTask> m_removal;  // shared with its worker
  std::unique_ptr<WorkerThreadRunner> m_twRemoveDupFiles;
  std::unique_ptr<WorkerThreadRunner> m_doneRemoval;  // finished, deleted on the next turn of the loop
  std::vector<std::shared_ptr<dup::SimpleTreeNode>> m_delNodesArr;
  widgets::TCImageButton* m_lockButton = nullptr;
  std::function<void(const std::string&)> m_removeHook;
  removal::RemovalMode m_removalMode = removal::RemovalMode::Delete;  // chosen in the confirmation
};

}  // namespace twinsift::dupscreen
