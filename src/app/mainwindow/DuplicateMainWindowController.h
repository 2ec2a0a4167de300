// SPDX-License-Identifier: GPL-3.0-or-later
// The main window: one window with its own tall title bar carrying two tabs,
// "Duplicate File Finder" and "Large File Finder", over two content areas,
// one per tab, of which only the selected one is visible.
//
// The duplicate screen is created with the window; the large-file screen on
// the first switch to its tab. Each screen asks for its page changes through
// the delegate protocols implemented here; a page change takes one page view
// out of the tab's content area and puts the other in, filling it.
//
// The window is frameless: the title bar moves it (the window manager does
// the move), its edges resize it, a double-click on the title bar maximises
// it, and the window buttons sit where the desktop puts them. Closing the
// window only hides it: the controller, both screens and their pages stay.
//
// GUI thread only.
#pragma once

#include <QObject>
#include <QTimer>
#include <QPointer>
#include <memory>
#include <string>

#include "app/mainwindow/DuplicateMainWindowControllerDelegate.h"
#include "dupscreen/SameFileDeleteViewControllerDelegate.h"
#include "largefiles/ListFileViewControllerDelagate.h"

class QLabel;
class QMenu;
class QAbstractButton;
class QWidget;

namespace Ui {
class DuplicateMainWindowController;
}

namespace twinsift::dupscreen {
class SameFileDeleteViewController;
}
namespace twinsift::large {
class ListFileViewController;
}
namespace twinsift::widgets {
class ImageView;
}

namespace twinsift::app {

class HoverButton;
class TitleBarView;

class DuplicateMainWindowController final : public QObject,
                                            public dupscreen::SameFileDeleteViewControllerDelegate,
                                            public large::ListFileViewControllerDelagate {
  Q_OBJECT
 public:
  // Loads the window from the interface file "DuplicateMainWindowController"
  // and builds it (awakeFromNib, windowDidLoad). Opens at 800 x 506.
  explicit DuplicateMainWindowController(QObject* parent = nullptr);
  ~DuplicateMainWindowController() override;

  void setDelegate(DuplicateMainWindowControllerDelegate* delegate) { m_delegate = delegate; }  // not owned
  DuplicateMainWindowControllerDelegate* delegate() const { return m_delegate; }

  // The top-level window.
  QWidget* window() const;
  void showWindow();            // show, raise, activate
  void becomeFirstResponder();  // keyboard focus into the window
  // Hides the window after telling the delegate (the close button's action).
  void closeWindow();
  // showWindow(), and a minimised window restored: a second start, the
  // status menu's "Main Window".
  void bringBack();

  // The menus of the application, offered from a menu button in the title
  // bar; their shortcuts work anywhere in the window. Not owned.
  void setMainMenus(const QList<QMenu*>& menus);
  QAbstractButton* menuButton() const;  // nullptr until menus are set

  void selectDuplicateButtonAction();
  void selectFileListButtonAction();
  // Creates the large-file screen once and puts its start page in diskView.
  void addListFileView();

  // SameFileDeleteViewControllerDelegate
  void changeToProgressView() override;
  void changeToDetailView() override;
  void backButtonAction() override;
  void pereviewFileWithFileNodePath(const std::string& path) override;
  // ListFileViewControllerDelagate
  void listFileBackButtonAction() override;
  void showDetailPage() override;

  // The preview is a toggle: a request while the shared preview window is
  // visible closes it, whatever the path.
  void quickLookWithPath(const std::string& path);
  const std::string& filePath() const { return m_filePath; }

  dupscreen::SameFileDeleteViewController* sameFileDeleteVC() const { return m_sameFileDeleteVC.get(); }
  large::ListFileViewController* listFileVC() const { return m_listFileVC.get(); }
  QWidget* duplicateView() const;
  QWidget* diskView() const;
  QWidget* titleBarView() const;
  QLabel* titleLabel() const;
  // The tab images ("tab_on" on the visible tab, "tab" on the other).
  widgets::ImageView* dupImageView() const { return m_dupImageView; }
  widgets::ImageView* lagFileImageView() const { return m_lagFileImageView; }
  QAbstractButton* duplicateButton() const { return m_duplicateButton; }
  QAbstractButton* fileListButton() const { return m_fileListButton; }

 public:
  // The window's size, place, maximised state and tab go to the settings
  // (TWMainWindowGeometry, TWMainWindowTab) half a second after a change and
  // when it closes; the first showWindow() puts them back.
  void saveWindowState();

 private:
  class Window;
  void windowStateChanged();
  bool restoreWindowState();
  QTimer m_saveTimer;
  bool m_shownOnce = false;
  void awakeFromNib();
  void windowDidLoad();
  // Marks the tab of the Duplicate File Finder, or of the Large File Finder,
  // as the visible one and shows its page.
  void showTab(bool duplicateTab);
  void layoutTitleBar();
  void toggleMaximized();
  void updateMaximizeButton();
  // Takes `from` out of `container` (when it is there) and puts `to` in.
  static void swapPage(QWidget* container, QWidget* from, QWidget* to);

  std::unique_ptr<dupscreen::SameFileDeleteViewController> m_sameFileDeleteVC;
  std::unique_ptr<large::ListFileViewController> m_listFileVC;
  std::unique_ptr<Window> m_aWindow;
  std::unique_ptr<Ui::DuplicateMainWindowController> m_ui;
  widgets::ImageView* m_header = nullptr;
  QWidget* m_topline = nullptr;
  widgets::ImageView* m_logo = nullptr;
  widgets::ImageView* m_dupImageView = nullptr;
  widgets::ImageView* m_lagFileImageView = nullptr;
  QLabel* m_dupLabel = nullptr;
  QLabel* m_lagLabel = nullptr;
  QAbstractButton* m_duplicateButton = nullptr;
  QAbstractButton* m_fileListButton = nullptr;
  HoverButton* m_closeButton = nullptr;
  HoverButton* m_minButton = nullptr;
  HoverButton* m_maxButton = nullptr;
  HoverButton* m_menuButton = nullptr;
  QMenu* m_menu = nullptr;
  DuplicateMainWindowControllerDelegate* m_delegate = nullptr;
  std::string m_filePath;
};

}  // namespace twinsift::app
