// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "menubar/VolumeServices.h"
#include "menubar/VolumesManager.h"

using namespace twinsift;
using namespace twinsift::menubar;

TEST(VolumeServices, OpensFoldersThroughTheDesktop) {
  VolumeServices::install();
  // Offscreen there is no desktop to open a folder with: the answer is NO.
  EXPECT_FALSE(VolumesManager().openVolRootDir("/"));
  VolumesManager::setFolderOpener(nullptr);
}

TEST(VolumeServices, EveryClassHasAnIcon) {
  // Offscreen, Qt knows no icon folders of the system: name them as a desktop would.
  QIcon::setThemeSearchPaths(QIcon::themeSearchPaths() << QStringLiteral("/usr/share/icons"));
  QIcon::setThemeName(QStringLiteral("hicolor"));
  QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
  for (int type : {0, 1, 2, 3, 4}) {
    TWVolumeInfo v;
    v.volIcon = platform::volumeIconName(type);
    EXPECT_FALSE(VolumeServices::volumeIcon(v).isNull()) << v.volIcon;
  }
  EXPECT_FALSE(VolumeServices::volumeIcon(TWVolumeInfo{}).isNull());
}
