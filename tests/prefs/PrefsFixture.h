// SPDX-License-Identifier: GPL-3.0-or-later
// A fresh settings file and autostart folders of the test's own: the store
// on a real INI file in a temporary folder ($XDG_CONFIG_HOME points there
// too), and $XDG_CONFIG_DIRS at an empty fixture folder. restart() reads the
// file again the way a new process does.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/QtDefaultsBackend.h"
#include "support/FreshSettings.h"
#include "support/TestSupport.h"

namespace twinsift::test {

class PrefsFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* v : {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"}) {
      const char* old = std::getenv(v);
      m_saved.emplace_back(v, old ? std::optional<std::string>(old) : std::nullopt);
    }
    ::setenv("XDG_CONFIG_HOME", (m_dir / "config").c_str(), 1);
    ::setenv("XDG_CONFIG_DIRS", m_dir.mkdir("xdg").c_str(), 1);
    restart();
  }
  void TearDown() override {
    m_store.reset();
    for (auto& [name, value] : m_saved) {
      if (value) ::setenv(name.c_str(), value->c_str(), 1);
      else ::unsetenv(name.c_str());
    }
  }
  // The store of a new process on the same file.
  void restart() {
    m_store.reset();
    m_store = std::make_unique<FreshSettings>(std::make_shared<platform::QtDefaultsBackend>(settingsPath()));
  }
  std::string settingsPath() const { return m_dir / "config/Twinsift/Twinsift.conf"; }
  std::string autostartPath() const { return m_dir / "config/autostart/twinsift.desktop"; }
  const TempDir& dir() const { return m_dir; }

 private:
  TempDir m_dir;
  std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
  std::unique_ptr<FreshSettings> m_store;
};

}  // namespace twinsift::test
