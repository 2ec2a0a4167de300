// SPDX-License-Identifier: GPL-3.0-or-later
// The standard settings store of a new process on a given backend: the
// registrations of PreferenceViewController and nothing else. Undone when
// destroyed.
#pragma once

#include <memory>

#include "platform/UserDefaults.h"
#include "settings/PreferenceViewController.h"

namespace twinsift::test {

class FreshSettings {
 public:
  explicit FreshSettings(std::shared_ptr<platform::DefaultsBackend> backend) {
    auto& d = platform::UserDefaults::standardUserDefaults();
    d.setBackend(std::move(backend));
    d.resetRegisteredDefaults();
    settings::PreferenceViewController::initialize();
    d.registerDefaults(settings::PreferenceViewController::registeredDefaults());
  }
  ~FreshSettings() {
    auto& d = platform::UserDefaults::standardUserDefaults();
    d.resetRegisteredDefaults();
    d.setBackend(nullptr);
  }
  FreshSettings(const FreshSettings&) = delete;
  FreshSettings& operator=(const FreshSettings&) = delete;
};

}  // namespace twinsift::test
