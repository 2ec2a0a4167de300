// SPDX-License-Identifier: GPL-3.0-or-later
// Icons of the duplicate result tree, without a user interface in the engine.
//
// The engine asks an IconProvider for the icon of a file or of a file type and
// stores what it gets as an opaque handle on the tree node. The screen
// installs a provider that makes real icons (the Qt side keeps e.g. a
// std::shared_ptr<QIcon> behind the handle and casts it back when painting);
// without a provider every node carries an empty handle.
#pragma once

#include <memory>
#include <string>

namespace twinsift::dup {

// Opaque icon: whatever the installed provider made; empty when none.
using IconHandle = std::shared_ptr<const void>;

class IconProvider {
 public:
  virtual ~IconProvider() = default;
  // The workspace icon of the file or folder at `path` (path bytes as on disk).
  virtual IconHandle iconForFile(const std::string& path) = 0;
  // The icon of a file type named by its extension, without the dot:
  // "APP" for bundles, "" for files without an extension.
  virtual IconHandle iconForFileType(const std::string& extension) = 0;
};

}  // namespace twinsift::dup
