// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "menubar/VolumeServices.h"
#include "menubar/VolumesInfo.h"
#include "menubar/VolumesManager.h"
#include "removal/FolderUtilities.h"

using namespace twinsift;
using namespace twinsift::menubar;

TEST(VolumeServices, TheFolderUtilitiesTakeTheLocalVolumesOfTheList) {
  VolumeServices::install();
  std::vector<std::string> expected;
  VolumesInfo info;
  for (const auto& v : info.volsArray)
    if (v.volType == kVolumeLocal) expected.push_back(v.volRootDir);
  EXPECT_EQ(removal::FolderUtilities::localVolumeMountPoints(), expected);
  EXPECT_NE(std::find(expected.begin(), expected.end(), "/"), expected.end());
  // Offscreen there is no desktop to open a folder with: the answer is NO.
  EXPECT_FALSE(VolumesManager().openVolRootDir("/"));
  removal::FolderUtilities::setLocalVolumeSource(nullptr);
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
