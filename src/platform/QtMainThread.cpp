// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/QtMainThread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace twinsift::platform {

void QtMainThread::install() { MainThread::setExecutor(std::make_shared<QtMainThread>()); }

void QtMainThread::post(std::function<void()> task) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;  // the application is gone: nothing is left to update
  QMetaObject::invokeMethod(app, std::move(task), Qt::QueuedConnection);
}

bool QtMainThread::isMainThread() const {
  QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

}  // namespace twinsift::platform
