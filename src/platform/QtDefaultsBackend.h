// SPDX-License-Identifier: GPL-3.0-or-later
// The user-defaults file: QSettings in INI format, by default
// $XDG_CONFIG_HOME/Twinsift/Twinsift.conf (~/.config when the variable is
// unset or not absolute).
//
// What comes back after a restart is text: QSettings writes every bool and
// number plainly ("true", "5", "0.75") and reads it back as a string. Read
// values through UserDefaults' typed getters, which convert. Values of a
// running process keep their types.
//
// Thread-safe: every call, and the deferred write QSettings schedules on
// the thread that made the backend, runs under one lock.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "platform/UserDefaults.h"

namespace twinsift::platform {

class QtDefaultsBackend final : public DefaultsBackend {
 public:
  // The per-user file above, or `filePath` when not empty (tests).
  explicit QtDefaultsBackend(const std::string& filePath = {});
  ~QtDefaultsBackend() override;

  std::optional<DefaultsValue> read(const std::string& key) override;
  void write(const std::string& key, const DefaultsValue& value) override;
  void remove(const std::string& key) override;
  // Writes the file now and reads what other processes wrote; false when
  // the file could not be written or read.
  bool sync() override;

  const std::string& filePath() const { return m_path; }
  static std::string defaultFilePath();

 private:
  class Settings;
  std::string m_path;
  std::shared_ptr<std::mutex> m_mutex;
  std::unique_ptr<Settings> m_settings;
};

// Puts a QtDefaultsBackend on `filePath` (empty: the per-user file) behind
// UserDefaults::standardUserDefaults(). The application calls it once at
// start, before anything reads a setting.
std::shared_ptr<QtDefaultsBackend> installDefaultsBackend(const std::string& filePath = {});

}  // namespace twinsift::platform
