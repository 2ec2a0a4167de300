// SPDX-License-Identifier: GPL-3.0-or-later
// The engine's icons from the desktop's icon theme.
//
// A result tree can hold hundreds of thousands of leaves, so icons are made
// once per file type (by extension) and shared; the handle holds a QIcon.
#pragma once

#include <QIcon>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "dupengine/IconProvider.h"

namespace twinsift::dupscreen {

class WorkspaceIconProvider final : public dup::IconProvider {
 public:
  dup::IconHandle iconForFile(const std::string& path) override;
  dup::IconHandle iconForFileType(const std::string& extension) override;

  // The icon behind a handle this provider made (null icon for none).
  static QIcon icon(const dup::IconHandle& handle);

 private:
  // By the extension's bytes as given: a hit costs one hash of a short string.
  std::unordered_map<std::string, dup::IconHandle> m_byExtension;
  std::unordered_map<std::string, dup::IconHandle> m_byLowerExtension;
};

}  // namespace twinsift::dupscreen
