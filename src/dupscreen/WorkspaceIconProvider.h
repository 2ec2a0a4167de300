// SPDX-License-Identifier: GPL-3.0-or-later
// The engine's icons from the desktop's icon theme.
//
// A result tree can hold hundreds of thousands of leaves, so icons are made
// once per file type (by extension) and shared; the handle holds a QIcon.
#pragma once

#include <QHash>
#include <QIcon>
#include <memory>

#include "dupengine/IconProvider.h"

namespace twinsift::dupscreen {

class WorkspaceIconProvider final : public dup::IconProvider {
 public:
  dup::IconHandle iconForFile(const std::string& path) override;
  dup::IconHandle iconForFileType(const std::string& extension) override;

  // The icon behind a handle this provider made (null icon for none).
  static QIcon icon(const dup::IconHandle& handle);

 private:
  dup::IconHandle cached(const QString& key, const std::function<QIcon()>& make);
  QHash<QString, dup::IconHandle> m_cache;
};

}  // namespace twinsift::dupscreen
