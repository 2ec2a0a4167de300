// SPDX-License-Identifier: GPL-3.0-or-later
#include "menubar/VolumeServices.h"

#include "menubar/VolumesManager.h"
#include "platform/Workspace.h"
#include "platform/WorkspaceIcons.h"

namespace twinsift::menubar {

// Connects the volume code to the desktop: install() sets up the theme icons and gives
// VolumesManager the folder opener that openVolRootDir() needs, and volumeIcon() turns a volume's
// icon name into an image.
void VolumeServices::install() {
  platform::WorkspaceIcons::install();  // the drive icons come from the icon theme
  VolumesManager::setFolderOpener([](const std::string& path) { return platform::Workspace::openFolder(path); });
}

QIcon VolumeServices::volumeIcon(const TWVolumeInfo& volume) {
  // Also serves as fromTheme()'s fallback when the theme lacks the volume's own icon.
  const QIcon drive = QIcon::fromTheme(QStringLiteral("drive-harddisk"));
  return volume.volIcon.empty() ? drive : QIcon::fromTheme(QString::fromStdString(volume.volIcon), drive);
}

}  // namespace twinsift::menubar
