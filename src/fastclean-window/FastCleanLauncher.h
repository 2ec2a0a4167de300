// SPDX-License-Identifier: GPL-3.0-or-later
// Opens the fast-clean window, one at a time, and lets it go when it asks
// to close ("ShouldCloseWindow"): the window is hidden at once and the
// controller freed from the event loop, outside the call that posted the
// notification; its destructor waits for its worker.
//
// Threads: the GUI thread ("ShouldCloseWindow" posted elsewhere hops there).
#pragma once

#include <QObject>
#include <QPointer>

#include "fastclean-window/CleanSysController.h"

namespace twinsift::cleanwindow {



class FastCleanLauncher : public QObject {
  Q_OBJECT
 public:
  explicit FastCleanLauncher(QObject* parent = nullptr);
  ~FastCleanLauncher() override;

  // A new window when none is open (or nothing, when there is nothing to
  // clean: the controller shows why); an open one is only brought forward.
  void cleaningFile();
  // The open window's controller, if any.
  CleanSysController* clrSysController() const { return m_controller; }

 signals:
  // The controller is gone (its worker joined).
  void controllerReleased();

 private:
  void handleCloseCleanWindow();

  QPointer<CleanSysController> m_controller;
};

}  // namespace twinsift::cleanwindow
