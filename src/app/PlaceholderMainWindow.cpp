// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/PlaceholderMainWindow.h"

#include <QCloseEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

namespace twinsift::app {

// Stands in for the main window with a titled frame around one centred label, owned by the
// controller through a unique_ptr. The window keeps a plain pointer back to its controller, so
// that a close the base class accepts reaches the delegate, if one is set. Closing only hides the
// window, and showWindow() can bring the same one back.
class DuplicateMainWindowController::Window final : public QMainWindow {
 public:
  explicit Window(DuplicateMainWindowController* owner) : m_owner(owner) {
    setWindowTitle("Twinsift");
    resize(800, 506);
    auto* label = new QLabel("Twinsift", this);
    label->setAlignment(Qt::AlignCenter);
    // A QLabel takes no focus by default, and becomeFirstResponder() gives the focus to this one.
    label->setFocusPolicy(Qt::StrongFocus);
    setCentralWidget(label);
  }

 protected:
  void closeEvent(QCloseEvent* event) override {
    QMainWindow::closeEvent(event);
    if (event->isAccepted() && m_owner->m_delegate) m_owner->m_delegate->closeMainWindow();
  }

 private:
  DuplicateMainWindowController* m_owner;
};

DuplicateMainWindowController::DuplicateMainWindowController() : m_window(std::make_unique<Window>(this)) {}

DuplicateMainWindowController::~DuplicateMainWindowController() = default;

QWidget* DuplicateMainWindowController::window() const { return m_window.get(); }

void DuplicateMainWindowController::setMainMenus(const QList<QMenu*>& menus) {
  // Each call replaces the menus of the call before.
  m_window->menuBar()->clear();
  for (QMenu* menu : menus) m_window->menuBar()->addMenu(menu);
}

void DuplicateMainWindowController::showWindow() {
  if (m_window->isMinimized()) m_window->showNormal();
  m_window->show();
  m_window->raise();
  m_window->activateWindow();
}

void DuplicateMainWindowController::becomeFirstResponder() { m_window->centralWidget()->setFocus(); }

}  // namespace twinsift::app
