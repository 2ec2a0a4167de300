// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>
#include <QLabel>

#include "platform/QtMainThread.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  twinsift::platform::QtMainThread::install();
  QLabel window("Twinsift");
  window.setWindowTitle("Twinsift");
  window.resize(800, 506);
  window.show();
  return app.exec();
}
