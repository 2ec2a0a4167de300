// SPDX-License-Identifier: GPL-3.0-or-later
#include "dupscreen/WorkspaceIconProvider.h"

#include <QFile>

#include "platform/WorkspaceIcons.h"

namespace twinsift::dupscreen {

dup::IconHandle WorkspaceIconProvider::cached(const QString& key, const std::function<QIcon()>& make) {
  auto it = m_cache.constFind(key);
  if (it != m_cache.constEnd()) return it.value();
  dup::IconHandle h = std::make_shared<const QIcon>(make());
  m_cache.insert(key, h);
  return h;
}

dup::IconHandle WorkspaceIconProvider::iconForFile(const std::string& path) {
  // The extension of the last component is the type's key: no file is
  // touched, which matters for trees of many files. Bundles are folders.
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  std::string ext;
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash + 1)) ext = path.substr(dot + 1);
  if (ext == "app") return iconForFileType("APP");
  return iconForFileType(ext);
}

dup::IconHandle WorkspaceIconProvider::iconForFileType(const std::string& extension) {
  const QString ext = extension == "APP" ? QStringLiteral("APP") : QFile::decodeName(QByteArray::fromStdString(extension)).toLower();
  return cached(QStringLiteral(".") + ext, [ext] { return platform::WorkspaceIcons::iconForFileType(ext); });
}

QIcon WorkspaceIconProvider::icon(const dup::IconHandle& handle) {
  return handle ? *static_cast<const QIcon*>(handle.get()) : QIcon();
}

}  // namespace twinsift::dupscreen
