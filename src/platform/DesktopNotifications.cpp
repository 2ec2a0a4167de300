// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/DesktopNotifications.h"

#include <QMessageBox>

#include "platform/DesktopNotifier.h"

namespace twinsift::platform {

DesktopNotifications::Shown DesktopNotifications::notify(const QString& summary, const QString& body) {
  // The server's own time-out; nothing waits for its answer.
  if (DesktopNotifier::shared().notify(summary, body, -1)) return Shown::Notification;
  auto* box = new QMessageBox(QMessageBox::Warning, summary, summary, QMessageBox::Ok);
  box->setInformativeText(body);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
  return Shown::MessageBox;
}

}  // namespace twinsift::platform
