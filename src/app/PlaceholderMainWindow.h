// SPDX-License-Identifier: GPL-3.0-or-later
// A plain window that stands in for the main window controller until the
// real one (app/mainwindow/DuplicateMainWindowController.h) exists. It has
// the members AppDelegate uses, so replacing it is a change of the include
// in app/MainWindowController.h (and of this file's line in CMakeLists.txt):
//
//   DuplicateMainWindowController()             created on first open, kept
//   void setDelegate(DuplicateMainWindowControllerDelegate*)   not owned
//   QWidget* window()                            the top-level window
//   void setMainMenus(const QList<QMenu*>&)      the application's menus, not
//                                                owned; their shortcuts work in
//                                                the window
//   void showWindow()                            show, raise, activate
//   void becomeFirstResponder()                  take the keyboard focus
//
// and calls delegate->closeMainWindow() when the user closes the window
// (which only hides it).
#pragma once

#include <QList>
#include <memory>

#include "app/DuplicateMainWindowControllerDelegate.h"

class QMenu;
class QWidget;

namespace twinsift::app {

class DuplicateMainWindowController {
 public:
  DuplicateMainWindowController();
  ~DuplicateMainWindowController();

  void setDelegate(DuplicateMainWindowControllerDelegate* delegate) { m_delegate = delegate; }
  QWidget* window() const;
  void setMainMenus(const QList<QMenu*>& menus);
  void showWindow();
  void becomeFirstResponder();

 private:
  class Window;
  std::unique_ptr<Window> m_window;
  DuplicateMainWindowControllerDelegate* m_delegate = nullptr;
};

}  // namespace twinsift::app
