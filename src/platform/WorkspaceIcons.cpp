// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/WorkspaceIcons.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <QStandardPaths>

namespace twinsift::platform {

namespace {
// The first icon asked for sets the theme up, whoever asks.
void ensureInstalled() {
  // The initialiser of a local static runs once, on the first call. install() must not call back
  // into the icon lookups, since that would re-enter this initialiser.
  static const bool done = [] {
    WorkspaceIcons::install();
    return true;
  }();
  (void)done;
}
}  // namespace

void WorkspaceIcons::install() {
  // Without a desktop session Qt looks for themes in its resources only.
  QStringList paths = QIcon::themeSearchPaths();
  QStringList dirs = {QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)};
  dirs += QString::fromLocal8Bit(qgetenv("XDG_DATA_DIRS")).split(QLatin1Char(':'), Qt::SkipEmptyParts);
  // These are the defaults of the XDG base directory specification for an unset or empty variable.
  if (qgetenv("XDG_DATA_DIRS").isEmpty()) dirs << QStringLiteral("/usr/local/share") << QStringLiteral("/usr/share");
  for (const QString& d : dirs) {
    const QString icons = d + QStringLiteral("/icons");
    // Skipping listed paths keeps a repeated install() from adding duplicates.
    if (!paths.contains(icons) && QFileInfo(icons).isDir()) paths << icons;
  }
  QIcon::setThemeSearchPaths(paths);
  // No theme at all (no desktop): Adwaita is the theme; else it fills the gaps.
  if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor"))
    QIcon::setThemeName(QStringLiteral("Adwaita"));
  else if (QIcon::fallbackThemeName().isEmpty() || QIcon::fallbackThemeName() == QLatin1String("hicolor"))
    QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
}

QIcon WorkspaceIcons::iconForMimeType(const QMimeType& type) {
  ensureInstalled();
  static QHash<QString, QIcon> cache;
  auto it = cache.constFind(type.name());
  if (it != cache.constEnd()) return it.value();
  // Created after ensureInstalled(), so the provider already sees the theme set up there.
  static const QIcon generic = QFileIconProvider().icon(QFileIconProvider::File);
  // The nested call is an argument and so runs first: the generic name is looked up even when the
  // type's own icon exists.
  QIcon icon = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName(), generic));
  cache.insert(type.name(), icon);
  return icon;
}

QIcon WorkspaceIcons::folderIcon() {
  ensureInstalled();
  static const QIcon icon = QIcon::fromTheme(QStringLiteral("folder"), QFileIconProvider().icon(QFileIconProvider::Folder));
  return icon;
}

QIcon WorkspaceIcons::iconForPath(const QString& path) {
  const QFileInfo info(path);
  // isDir follows symlinks, so a link to a folder gets the folder icon. A path that does not exist
  // is typed by its name like a file.
  if (info.isDir()) return folderIcon();
  return iconForMimeType(QMimeDatabase().mimeTypeForFile(info, QMimeDatabase::MatchExtension));
}

QIcon WorkspaceIcons::iconForFileType(const QString& extension) {
  // The comparison is case-sensitive: "APP" gives the folder icon, while "app" goes through the
  // MIME lookup.
  if (extension == QLatin1String("APP")) return folderIcon();
  if (extension.isEmpty()) return iconForMimeType(QMimeDatabase().mimeTypeForName(QStringLiteral("application/octet-stream")));
  // The lookup needs a file name, so "pdf" becomes "x.pdf"; no such file has to exist, because
  // only the name is matched.
  return iconForMimeType(QMimeDatabase().mimeTypeForFile(QStringLiteral("x.") + extension, QMimeDatabase::MatchExtension));
}

}  // namespace twinsift::platform
