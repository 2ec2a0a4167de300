// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Workspace.h"

#include <QByteArray>
#include <QDesktopServices>
#include <QUrl>

#include "platform/LocalFileUrl.h"

namespace twinsift::platform {

// Checks a URL or path and hands it to QDesktopServices; a URL needs a scheme and a path must be
// absolute, otherwise the call returns false without trying to open anything.
bool Workspace::openURL(const std::string& url) {
  const QUrl u(QString::fromStdString(url), QUrl::StrictMode);
  if (url.empty() || !u.isValid() || u.scheme().isEmpty()) return false;
  return QDesktopServices::openUrl(u);
}

bool Workspace::openFolder(const std::string& path) {
  if (path.empty() || path[0] != '/') return false;
  return QDesktopServices::openUrl(localFileUrl(path));
}

}  // namespace twinsift::platform
