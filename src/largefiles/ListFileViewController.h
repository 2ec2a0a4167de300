// SPDX-License-Identifier: GPL-3.0-or-later
// The "Large File Finder" tab: a start page (aLoadView) where a folder is
// chosen or dropped, and a list page (listView) with the folder's tree,
// largest first, where items are ticked and removed.
//
//   start page   the large "add" picture and "Choose a Folder" open the
//                folder chooser (a sheet on the main window); a dropped
//                folder does the same
//   list page    back button, the chosen folder, the scan percentage and
//                bar; the outline (CheckBox, Name, Size, Share, Date, Path,
//                OpenFinder, Pareview) with the select-all box in its header
//                and the map of the space beside it (LargeFileMap); "Stop"
//                while a scan runs, "Delete" for the ticked items
//
// A click on a column's title sorts every list by it (LargeFileOutlineModel).
// The title line names the folder with its total ("<folder> — 12.3 GB in
// 45,678 files and 1,234 folders"; the folders as the map counted them). When the chosen folder cannot be read, is gone by the end
// of the scan, or is empty, the scan ends and the outline says so; a
// removal that left items behind lists them, with why, in a sheet the user
// can copy from.
//
// The tree is the core's (FileTree, filled by the Controller's scan on its
// own threads); the outline shows it through LargeFileOutlineModel, brought
// up to date every 2.0 seconds while a scan runs and after every tick. Ticks,
// the select-all box and "Delete" are ignored while a scan runs. A removal
// runs in the background behind the application-modal progress window.
//
// GUI thread only.
#pragma once

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "largefiles/ControllerDelegate.h"
#include "largefiles/ProgressWindowControllerDelegate.h"
#include "widgets/DragView.h"

class QDialog;
class QLabel;
class QPlainTextEdit;
class QStyledItemDelegate;

class QModelIndex;

namespace Ui {
class ListFileViewController;
}

namespace twinsift::widgets {
class AnimationHoverImageView;
class HeaderCheckBox;
class NewOutlineView;
class TCImageButton;
class TextImageButton;
}  // namespace twinsift::widgets

namespace twinsift::large {

class Controller;
class FileNode;
class FileTree;
class LargeFileMap;
class LargeFileOutlineModel;
class ListFileViewControllerDelagate;
class OVProgressView;
class ProgressWindowController;

class ListFileViewController final : public QObject,
                                     public widgets::DragViewDelegate,
                                     public ControllerDelegate,
                                     public ProgressWindowControllerDelegate {
  Q_OBJECT
 public:
  // Loads both pages from the interface file `nibName` and sets them up.
  explicit ListFileViewController(const QString& nibName, QObject* parent = nullptr);
  ~ListFileViewController() override;

  // The parent of the folder chooser and the alerts. Not owned.
  void setMainWindow(QWidget* window) { m_mainWindow = window; }
  QWidget* mainWindow() const { return m_mainWindow; }
  void setDetagate(ListFileViewControllerDelagate* detagate) { m_detagate = detagate; }  // not owned
  ListFileViewControllerDelagate* detagate() const { return m_detagate; }

  // Pages. The controller owns them wherever they are shown.
  QWidget* aLoadView() const;
  QWidget* listView() const;

  // --- actions ---
  void selectFileButtonAction();  // the folder chooser
  void viewDragAction(const std::string& path) override;
  void stopScanButtonAction();
  void backButtonAction();
  void deleteFiles();             // asks, then removes the ticked items
  void setAllSelectOrNoSelect();  // the header box
  // --- page control ---
  void getRootNodeListWithPath(const std::string& path);  // starts a scan
  void showDetailPage();

  // --- outline ---
  // A click on a cell (what setObjectValue does on the platform's outline).
  void outlineViewSetObjectValue(const QModelIndex& index);
  void outlineViewItemDidExpand(const QModelIndex& index);
  void outlineViewItemDidCollapse(const QModelIndex& index);
  void outlineViewSelectRow(const QModelIndex& index);

  // --- removal ---
  void alertEnded(bool sure);
  void doRemoveAction();

  // ControllerDelegate (main thread).
  void reloadTreeList() override;
  void changeProgressWithPoint(int32_t percent, const std::string& path) override;
  void changeSelectAllButtonState(int32_t state) override;
  void removalDidEnd(const std::vector<Stayed>& stayed) override;
  // ProgressWindowControllerDelegate.
  void stopRemove() override;

  // Parts, for the main window and tests.
  widgets::NewOutlineView* outlineView() const;
  LargeFileOutlineModel* model() const { return m_model.get(); }
  // The map of the space beside the outline.
  LargeFileMap* map() const { return m_map; }
  const std::shared_ptr<FileTree>& rootNodeArr() const { return m_rootNodeArr; }
  widgets::TextImageButton* stopScanButton() const;
  widgets::TextImageButton* deleteButton() const;
  widgets::TCImageButton* backHomeButton() const;
  widgets::TCImageButton* selectFileButton() const;
  QLabel* progressLabel() const;
  QLabel* titleLabel() const;
  widgets::HeaderCheckBox* selectAllButton() const { return m_selectAllButton; }
  widgets::DragView* dragView() const;
  widgets::AnimationHoverImageView* animationHoverImageView() const;
  OVProgressView* progressView() const { return m_progressView; }
  ProgressWindowController* progress() const { return m_progress.get(); }
  QMessageBox* alert() const { return m_alert; }
  // The sheet that lists what a removal left, while it is up; its list of
  // "path: reason" lines.
  QDialog* stayedSheet() const { return m_stayedSheet; }
  QString stayedText() const;
  // What the page says instead of the list: the chosen folder cannot be
  // read, is gone, or is empty ("" while there is a list to show).
  QString stateText() const;
  QTimer* sortTimer() const { return m_sortTimer.get(); }
  bool isScan() const { return m_isScan; }
  int32_t selectAllButSt() const { return m_selectAllButSt; }
  int64_t selectedRow() const { return m_selectedRow; }

 private:
  void loadView();
  void removeProgressView();
  void refreshDeleteButton();
  void waitForStoppedScan();
  // The scan has ended: the page goes idle and says what it found.
  void scanEnded();
  // The title line: the chosen folder, and its total once something is counted.
  void showTotal();
  void showStayed(const std::vector<Stayed>& stayed);
  // What the share column's top rows are parts of.
  void refreshShares();

  Controller& m_controller;
  std::unique_ptr<QWidget> m_root;
  std::unique_ptr<Ui::ListFileViewController> m_ui;
  std::unique_ptr<QWidget> m_aLoadView, m_listView;
  std::unique_ptr<LargeFileOutlineModel> m_model;
  QStyledItemDelegate* m_itemDelegate = nullptr;  // the outline's, which draws the share column
  LargeFileMap* m_map = nullptr;  // a child of this controller
  std::shared_ptr<FileTree> m_rootNodeArr;
  std::unique_ptr<QTimer> m_sortTimer;
  widgets::HeaderCheckBox* m_selectAllButton = nullptr;
  OVProgressView* m_progressView = nullptr;
  int64_t m_selectedRow = -1;
  int32_t m_selectAllButSt = 0;
  QPointer<QWidget> m_mainWindow;
  ListFileViewControllerDelagate* m_detagate = nullptr;
  std::unique_ptr<ProgressWindowController> m_progress;
  QPointer<QMessageBox> m_alert;
  QPointer<QDialog> m_stayedSheet;
  QPlainTextEdit* m_stayedList = nullptr;
  std::string m_chosenPath;
  bool m_isScan = false;
  bool m_rootFailed = false;  // the chosen folder could not be walked, or is gone
};

}  // namespace twinsift::large
