// SPDX-License-Identifier: GPL-3.0-or-later
#include "menubar/VolumeServices.h"

#include "menubar/VolumesManager.h"
#include "platform/Workspace.h"

namespace twinsift::menubar {

void VolumeServices::install() {
  VolumesManager::setFolderOpener([](const std::string& path) { return platform::Workspace::openFolder(path); });
}

QIcon VolumeServices::volumeIcon(const TWVolumeInfo& volume) {
  const QIcon drive = QIcon::fromTheme(QStringLiteral("drive-harddisk"));
  return volume.volIcon.empty() ? drive : QIcon::fromTheme(QString::fromStdString(volume.volIcon), drive);
}

}  // namespace twinsift::menubar
