// SPDX-License-Identifier: GPL-3.0-or-later
// The "Large File Finder" tab: a start page (aLoadView) where a folder is
// chosen or dropped, and a list page (listView) with the folder's tree,
// largest first, where items are ticked and removed.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>



namespace Ui {
class ListFileViewController;
}

namespace twinsift::app {
class ListFileViewControllerDelagate;
}

namespace twinsift::large {

class ListFileViewController final : public QObject {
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

 private:
  std::unique_ptr<QWidget> m_root;
  std::unique_ptr<Ui::ListFileViewController> m_ui;
  std::unique_ptr<QWidget> m_aLoadView, m_listView;
  QPointer<QWidget> m_mainWindow;
  app::ListFileViewControllerDelagate* m_detagate = nullptr;
};

}  // namespace twinsift::large
