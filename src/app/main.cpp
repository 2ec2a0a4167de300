// SPDX-License-Identifier: GPL-3.0-or-later
// The process entry: the system gate, the memory-freeing child mode, the
// second start that hands over to a running instance, then the application.
#include <QIcon>
#include <QTimer>
#include <cstdio>
#include <memory>

#include <cstring>

#include "BuildConfig.h"
#include "app/AppDelegate.h"
#include "app/MyNSApplication.h"
#include "platform/ClearMemory.h"
#include "platform/QtDefaultsBackend.h"
#include "platform/QtMainThread.h"
#include "platform/ReopenServer.h"
#include "platform/SingleInstance.h"
#include "util/UtilityFunction.h"
#include "widgets/Images.h"

using namespace twinsift;

namespace {

constexpr const char* kUsage =
    "Usage: twinsift [--help] [--version] [Qt options]\n"
    "Finds and removes duplicate files and shows what takes the space inside a\n"
    "folder. Runs once per user: a second start brings the running window forward.\n"
    "\n"
    "  -h, --help     show this help and end\n"
    "  --version      show the version and end\n"
    "\n"
    "Qt's own options (-platform NAME, -style NAME, ...) are passed on to Qt.\n"
    "twinsift-cli runs the same searches without a window.\n";

// --help and --version answer without a display; any other long option is
// a mistake. -1: go on and start.
int commandLine(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (!std::strcmp(a, "--help") || !std::strcmp(a, "-h")) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (!std::strcmp(a, "--version")) {
      std::printf("twinsift %s\n", build::kVersion);
      return 0;
    }
    if (!std::strncmp(a, "--", 2)) {
      std::fprintf(stderr, "twinsift: unknown option %s (see twinsift --help)\n", a);
      return 2;
    }
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (util::UtilityFunction::isBelow1050SystemVer()) return 0;
  if (int status = commandLine(argc, argv); status != -1) return status;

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
  application.setDesktopFileName("org.twinsift.Twinsift");
  // The icon of every window: the installed theme's, else the built-in one.
  application.setWindowIcon(QIcon::fromTheme(QStringLiteral("org.twinsift.Twinsift"),
                                             widgets::Images::icon(QStringLiteral("appicon"))));
  // Closing the main window leaves the application running (the status item
  // and a second start bring it back); it ends through Quit. Without a tray
  // the launch turns this back on (AppDelegate::addMainFuction).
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
