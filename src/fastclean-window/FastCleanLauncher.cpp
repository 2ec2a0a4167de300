// SPDX-License-Identifier: GPL-3.0-or-later
#include "fastclean-window/FastCleanLauncher.h"

#include <QDialog>

#include "fastclean-window/CleanSysController.h"
#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"

namespace twinsift::cleanwindow {

FastCleanLauncher::FastCleanLauncher(QObject* parent) : QObject(parent) {
  platform::NotificationCenter::defaultCenter().addObserver(this, "ShouldCloseWindow", [this](const platform::Notification&) {
    if (platform::MainThread::isMainThread()) {
      handleCloseCleanWindow();
    } else {
      // The launcher may be destroyed before the GUI thread runs this, so the hop carries a
      // guarded pointer that has become null by then.
      QPointer<FastCleanLauncher> self(this);
      platform::MainThread::async([self] {
        if (self) self->handleCloseCleanWindow();
      });
    }
  });
}

FastCleanLauncher::~FastCleanLauncher() {
  // Unsubscribed first, so that nothing posted while the controller is torn down calls back into
  // this object.
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  delete m_controller.data();
}

void FastCleanLauncher::cleaningFile() {
  if (m_controller) {
    m_controller->showWindow();
    return;
  }
  std::unique_ptr<CleanSysController> controller = CleanSysController::init();
  if (!controller) return;  // nothing to clean: the controller said so
  controller->setDelegate(this);
  m_controller = controller.release();
  connect(m_controller, &QObject::destroyed, this, &FastCleanLauncher::controllerReleased);
  m_controller->showWindow();
}

void FastCleanLauncher::handleCloseCleanWindow() {
  // init() also asks for a close when it finds nothing to clean; no controller is held at that
  // point, so the request ends here.
  if (!m_controller) return;
  m_controller->window()->hide();
  // Not from inside the call chain that posted the notification.
  CleanSysController* controller = m_controller;
  // Cleared before the deferred deletion: a repeated request finds nothing to close, and
  // cleaningFile() can open a new window while the old controller still waits to be freed.
  m_controller = nullptr;
  controller->deleteLater();
}

}  // namespace twinsift::cleanwindow
