// SPDX-License-Identifier: GPL-3.0-or-later
// The "Large File Finder" tab: a start page (aLoadView) where a folder is
// chosen or dropped, and a list page (listView) with the folder's tree,
// largest first, where items are ticked and removed.
//
// The tree is the core's (FileTree, filled by the Controller's scan on its
// own threads); the outline shows it through FileTreeModel, refreshed every
// 2.0 seconds while a scan runs and after every tick. Ticks, the select-all
// box and "Delete" are ignored while a scan runs.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <memory>

#include "largefiles/ControllerDelegate.h"
#include "largefiles/ProgressWindowControllerDelegate.h"

class QAbstractButton;
class QCheckBox;
class QLabel;
class QTreeView;

namespace Ui {
class ListFileViewController;
}

namespace twinsift::app {
class ListFileViewControllerDelagate;
}

namespace twinsift::large {

class Controller;
class FileNode;
class FileTree;
class FileTreeModel;
class OVProgressView;
class ProgressWindowController;

class ListFileViewController final : public QObject,
                                     public ControllerDelegate,
                                     public ProgressWindowControllerDelegate {
  Q_OBJECT
 public:
  // Loads both pages from the interface file `nibName`.
  explicit ListFileViewController(const QString& nibName, QObject* parent = nullptr);
  ~ListFileViewController() override;

  // The parent of the folder chooser and the alerts. Not owned.
  void setMainWindow(QWidget* window) { m_mainWindow = window; }
  QWidget* mainWindow() const { return m_mainWindow; }
  void setDetagate(app::ListFileViewControllerDelagate* detagate) { m_detagate = detagate; }  // not owned
  app::ListFileViewControllerDelagate* detagate() const { return m_detagate; }

  // Pages. The controller owns them wherever they are shown.
  QWidget* aLoadView() const;
  QWidget* listView() const;

  // Actions.
  void selectFileButtonAction();
  void viewDragAction(const std::string& path);
  void stopScanButtonAction();
  void backButtonAction();
  void deleteFiles();
  void setAllSelectOrNoSelect();
  // Page control.
  void getRootNodeListWithPath(const std::string& path);
  void showDetailPage();

  // ControllerDelegate (main thread).
  void reloadTreeList() override;
  void changeProgressWithPoint(int32_t percent, const std::string& path) override;
  void changeSelectAllButtonState(int32_t state) override;
  // ProgressWindowControllerDelegate.
  void stopRemove() override;

  // Parts, for the main window and tests.
  QTreeView* outlineView() const;
  FileTreeModel* model() const { return m_model.get(); }
  QAbstractButton* stopScanButton() const;
  QAbstractButton* deleteButton() const;
  QAbstractButton* backHomeButton() const;
  QLabel* progressLabel() const;
  QCheckBox* selectAllButton() const { return m_selectAllButton; }
  OVProgressView* progressView() const { return m_progressView; }
  ProgressWindowController* progress() const { return m_progress.get(); }
  const std::shared_ptr<FileTree>& rootNodeArr() const { return m_rootNodeArr; }
  bool isScan() const { return m_isScan; }
  int32_t selectAllButSt() const { return m_selectAllButSt; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void alertEnded(int code);
  void doRemoveAction();
  void checkBoxClicked(FileNode* node);
  void rowClicked(const QModelIndex& index);
  void removeProgressView();
  void refreshDeleteButton();

  std::unique_ptr<QWidget> m_root;
  std::unique_ptr<Ui::ListFileViewController> m_ui;
  std::unique_ptr<QWidget> m_aLoadView, m_listView;
  QPointer<QWidget> m_mainWindow;
  app::ListFileViewControllerDelagate* m_detagate = nullptr;
  Controller& m_controller;
  std::unique_ptr<FileTreeModel> m_model;
  std::shared_ptr<FileTree> m_rootNodeArr;
  QTimer m_sortTimer;
  QCheckBox* m_selectAllButton = nullptr;
  OVProgressView* m_progressView = nullptr;
  std::unique_ptr<ProgressWindowController> m_progress;
  int64_t m_selectedRow = -1;
  int32_t m_selectAllButSt = 0;
  bool m_isScan = false;
};

}  // namespace twinsift::large
