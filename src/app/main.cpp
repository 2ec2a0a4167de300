// SPDX-License-Identifier: GPL-3.0-or-later
// The process entry: the system gate, the memory-freeing child mode, the
// second start that hands over to a running instance, then the application.
#include <QTimer>
#include <cstdio>
#include <memory>

#include "app/AppDelegate.h"
#include "app/MyNSApplication.h"
#include "platform/ClearMemory.h"
#include "platform/QtDefaultsBackend.h"
#include "platform/QtMainThread.h"
#include "platform/ReopenServer.h"
#include "platform/SingleInstance.h"
#include "util/UtilityFunction.h"

using namespace twinsift;

int main(int argc, char** argv) {
  if (util::UtilityFunction::isBelow1050SystemVer()) return 0;

  // Started by the status menu to free memory: no window, just the run.
  if (int status = platform::ClearMemory::freeMemory(argc, argv); status != -1) return status;

  // Already running: ask that instance to show its main window and end.
  auto instance = std::make_unique<platform::SingleInstance>();
  if (instance->role() == platform::SingleInstance::Role::Secondary) {
    if (instance->requestReopen()) return 0;
    // It ended meanwhile: take its place, or give up if someone else did.
    instance = std::make_unique<platform::SingleInstance>();
    if (instance->role() == platform::SingleInstance::Role::Secondary) {
      if (instance->requestReopen()) return 0;
      std::fprintf(stderr, "twinsift: Twinsift is already running but does not answer\n");
      return 1;
    }
  }

  app::MyNSApplication application(argc, argv);
  application.setApplicationName("Twinsift");
  application.setOrganizationName("Twinsift");
  application.setDesktopFileName("twinsift");
  // Closing the main window leaves the application running (the status item
  // and a second start bring it back); it ends through Quit.
  application.setQuitOnLastWindowClosed(false);
  platform::QtMainThread::install();
  platform::installDefaultsBackend();

  platform::ReopenServer reopen;
  reopen.listen(instance->takeListeningSocket());

  app::AppDelegate delegate(reopen.isListening() ? &reopen : nullptr);
  delegate.applicationWillFinishLaunching();
  QTimer::singleShot(0, &delegate, &app::AppDelegate::applicationDidFinishLaunching);
  return application.exec();
}
