// SPDX-License-Identifier: GPL-3.0-or-later
// Icons of files, folders and file types from the desktop's icon theme.
//
// The type comes from the shared MIME database (by name only: no file is
// opened), the icon from the theme by the type's icon name, then its generic
// icon name, then Qt's own file icon. Without a desktop session Qt has no
// theme and looks only in its own resources, so install() adds the XDG icon
// folders and makes Adwaita the theme (or, under a desktop theme, the
// fallback). Icons are cached per type. GUI thread only.
#pragma once

#include <QIcon>
#include <QString>

class QMimeType;

namespace twinsift::platform {

class WorkspaceIcons {
 public:
  // Done by the first icon lookup; may be called earlier (idempotent).
  static void install();
  // The icon of the file or folder at `path`.
  static QIcon iconForPath(const QString& path);
  // The icon of a file type named by its extension without the dot; "" is a
  // file without an extension.
  static QIcon iconForFileType(const QString& extension);
  static QIcon iconForMimeType(const QMimeType& type);
  static QIcon folderIcon();
};

}  // namespace twinsift::platform
