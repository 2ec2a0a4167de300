// SPDX-License-Identifier: GPL-3.0-or-later
// Real mounts for the volume suites: loop-mounted ext4 images and tmpfs under
// a temporary "home" folder, whose mounts the volume list shows. Needs root;
// everything mounted is unmounted again, also when a test fails.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/MountTable.h"
#include "platform/VolumeProbe.h"
#include "support/TestSupport.h"

namespace twinsift::test {

inline bool isMounted(const std::string& path) {
  std::vector<platform::MountEntry> table;
  platform::readMountTable(table);
  return std::any_of(table.begin(), table.end(), [&](const auto& m) { return m.mountPoint == path; });
}

// Mounts at `mountPoint` and unmounts (lazily if need be) when it goes.
class Mount {
 public:
  Mount(std::vector<std::string> mountArgs, std::string mountPoint) : m_point(std::move(mountPoint)) {
    makeDirs(m_point);
    mountArgs.insert(mountArgs.begin(), "mount");
    mountArgs.push_back(m_point);
    auto r = run(mountArgs);
    m_ok = r.exitCode == 0 && isMounted(m_point);
    m_error = r.err;
  }
  ~Mount() {
    while (isMounted(m_point))
      if (run({"umount", "-l", m_point}).exitCode != 0) break;
  }
  bool ok() const { return m_ok; }
  const std::string& error() const { return m_error; }
  const std::string& path() const { return m_point; }

 private:
  std::string m_point;
  bool m_ok = false;
  std::string m_error;
};

class LoopMounts : public ::testing::Test {
 protected:
  // An ext4 image of 16 MiB with a label, loop-mounted at home/<label>.
  std::unique_ptr<Mount> mountImage(const std::string& label) {
    std::string image = images / (label + ".img");
    if (run({"truncate", "-s", "16M", image}).exitCode != 0 ||
        run({"mkfs.ext4", "-q", "-F", "-L", label, image}).exitCode != 0)
      return nullptr;
    auto m = std::make_unique<Mount>(std::vector<std::string>{"-o", "loop", image}, home / label);
    if (!m->ok()) return nullptr;
    return m;
  }

  // The system's volume rules with `home` as the user's home folder.
  platform::VolumeProbeOptions probeOptions() const {
    auto opt = platform::VolumeProbeOptions::system();
    opt.home = home.path();
    return opt;
  }

  TempDir images;  // declared before the mounts' folder: removed after them
  TempDir home;
};

#define MOUNT_IMAGE_OR_SKIP(var, label) \
  auto var = mountImage(label);         \
  if (!var) GTEST_SKIP() << "cannot loop-mount an image here"

}  // namespace twinsift::test
