// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/UserGuide.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QUrl>

#include "BuildConfig.h"

namespace twinsift::app {

// Builds the guide's file URL from the first path known at build time, unless a copy is found near
// the executable. userGuideURL() prefers the configured web address when that is not empty.
std::string installedGuideURL() {
  const QString dir = QCoreApplication::applicationDirPath();
  QString guide = QString::fromUtf8(build::kManualPath);
  // The last match wins: for /usr/bin, /usr/share/doc/twinsift/manual.html beats /usr/bin/share.
  for (const QString& near : {dir + QStringLiteral("/share/doc/twinsift/manual.html"),
                              dir + QStringLiteral("/../share/doc/twinsift/manual.html")})
    if (QFileInfo::exists(near)) guide = QFileInfo(near).canonicalFilePath();
  return QUrl::fromLocalFile(guide).toString().toStdString();
}

std::string userGuideURL() { return *build::kGuideUrl ? build::kGuideUrl : installedGuideURL(); }

}  // namespace twinsift::app
