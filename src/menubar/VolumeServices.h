// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop side of the volume code, set up once by the application.
#pragma once

#include <QIcon>

#include "menubar/TWVolumeInfo.h"

namespace twinsift::menubar {

class VolumeServices {
 public:
  // Lets openVolRootDir() open folders in the default file manager
  // (platform::Workspace::openFolder). Call on the GUI thread at start-up.
  static void install();

  // The icon theme's image for the volume's icon name, else a generic drive.
  static QIcon volumeIcon(const TWVolumeInfo& volume);
};

}  // namespace twinsift::menubar
