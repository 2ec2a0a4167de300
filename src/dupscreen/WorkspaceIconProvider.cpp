// SPDX-License-Identifier: GPL-3.0-or-later
#include "dupscreen/WorkspaceIconProvider.h"

#include <QFile>
#include <algorithm>

#include "platform/PathText.h"
#include "platform/WorkspaceIcons.h"

namespace twinsift::dupscreen {

// Finds a file's icon from its name alone and caches it by extension in two levels. iconForFile
// cuts out the extension and iconForFileType looks it up, first as spelled, then in lower case, so
// "JPG" and "jpg" share one handle.
dup::IconHandle WorkspaceIconProvider::iconForFile(const std::string& path) {
  // The extension of the last component is the type's key: no file is
  // touched, which matters for trees of many files. Bundles are folders.
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  static const std::string none;
  // A dot before the last slash belongs to a folder ("/a.b/c"), and one right after it starts a
  // hidden name ("/a/.rc"); both count as no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot <= slash + 1)) return iconForFileType(none);
  const std::string ext = path.substr(dot + 1);
  if (ext == "app") return iconForFileType("APP");
  return iconForFileType(ext);
}

dup::IconHandle WorkspaceIconProvider::iconForFileType(const std::string& extension) {
  auto hit = m_byExtension.find(extension);
  if (hit != m_byExtension.end()) return hit->second;
  std::string lower = extension;
  // "APP" is a key of its own and keeps its capitals.
  if (extension != "APP")
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  // A reference into the map, so assigning h below also fills the cache.
  dup::IconHandle& h = m_byLowerExtension[lower];
  if (!h) {
    const QString ext = extension == "APP" ? QStringLiteral("APP") : platform::decodePath(lower);
    h = std::make_shared<const QIcon>(platform::WorkspaceIcons::iconForFileType(ext));
  }
  m_byExtension.emplace(extension, h);
  return h;
}

QIcon WorkspaceIconProvider::icon(const dup::IconHandle& handle) {
  return handle ? *static_cast<const QIcon*>(handle.get()) : QIcon();
}

}  // namespace twinsift::dupscreen
