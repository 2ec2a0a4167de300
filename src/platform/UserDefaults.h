// SPDX-License-Identifier: GPL-3.0-or-later
// The user-defaults store: a per-user key-value file with registered
// fallbacks that are never written.
//
// Values are read back through typed getters with these conversions, which
// matter because a file-backed store gives every value back as text after a
// restart ("true", "5", "0.75"):
//   bool:    a bool as it is; a number != 0; a string that starts (after
//            blanks and an optional sign and zeros) with Y, y, T, t or 1-9.
//   integer: a bool as 0/1; a float truncated; a string's leading decimal
//            digits ("12abc" -> 12, "abc" -> 0), "true"/"YES" -> 1.
//   float:   a bool as 0/1; an integer; a string's leading number, else 0.
//   string:  a string as it is; numbers in their plain text form.
// Number texts, both ways, use the C locale's decimal point ("0.75"), whatever
// the locale of the process: the file must read the same under every locale.
// A key with neither a stored nor a registered value reads as false, 0, 0.0,
// "" and nullopt (object).
//
// The core reaches the file through DefaultsBackend; the application
// installs the QSettings one (QtDefaultsBackend.h), tests and the
// command-line tool may use MemoryDefaultsBackend. Thread-safe.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace twinsift::platform {

using DefaultsValue = std::variant<bool, long long, double, std::string>;

class DefaultsBackend {
 public:
  virtual ~DefaultsBackend() = default;
  virtual std::optional<DefaultsValue> read(const std::string& key) = 0;
  virtual void write(const std::string& key, const DefaultsValue& value) = 0;
  virtual void remove(const std::string& key) = 0;
  // Writes pending changes to disk and picks up changes made by others.
  virtual bool sync() = 0;
};

class MemoryDefaultsBackend final : public DefaultsBackend {
 public:
  std::optional<DefaultsValue> read(const std::string& key) override;
  void write(const std::string& key, const DefaultsValue& value) override;
  void remove(const std::string& key) override;
  bool sync() override { return true; }

 private:
  std::mutex m_mutex;
  std::map<std::string, DefaultsValue> m_values;
};

class UserDefaults {
 public:
  // The process-wide store. Starts on a MemoryDefaultsBackend until the
  // application installs its file backend.
  static UserDefaults& standardUserDefaults();

  void setBackend(std::shared_ptr<DefaultsBackend> backend);
  // Adds fallback values; they are never written to the backend.
  void registerDefaults(const std::map<std::string, DefaultsValue>& defaults);
  // Forgets the registered values (tests).
  void resetRegisteredDefaults();

  // The stored value, else the registered one.
  std::optional<DefaultsValue> objectForKey(const std::string& key);
  bool boolForKey(const std::string& key);
  long long integerForKey(const std::string& key);
  float floatForKey(const std::string& key);
  double doubleForKey(const std::string& key);
  std::string stringForKey(const std::string& key);

  void setObject(const std::string& key, const DefaultsValue& value);
  void setBool(const std::string& key, bool value) { setObject(key, value); }
  void setInteger(const std::string& key, long long value) { setObject(key, value); }
  void setFloat(const std::string& key, float value) { setObject(key, static_cast<double>(value)); }
  void setDouble(const std::string& key, double value) { setObject(key, value); }
  void setString(const std::string& key, const std::string& value) { setObject(key, value); }
  void removeObjectForKey(const std::string& key);
  bool synchronize();

  // Key observation: `handler` runs on the setting thread after a setter or
  // removeObjectForKey() changed `key` through this store (not for changes
  // made to the file by others). `observer` is only an identity.
  using ChangeHandler = std::function<void(const std::string& key)>;
  void addObserver(const void* observer, std::string key, ChangeHandler handler);
  void removeObserver(const void* observer);

  // The conversions above, exposed for callers holding a value.
  static bool toBool(const DefaultsValue& v);
  static long long toInteger(const DefaultsValue& v);
  static double toDouble(const DefaultsValue& v);
  static std::string toString(const DefaultsValue& v);

 private:
  UserDefaults();
  std::mutex m_mutex;
  std::shared_ptr<DefaultsBackend> m_backend;
  std::map<std::string, DefaultsValue> m_registered;

  struct Observation {
    const void* observer;
    std::string key;
    std::shared_ptr<ChangeHandler> handler;
  };
  void didChange(const std::string& key);
  std::mutex m_observersMutex;
  std::vector<Observation> m_observers;
};

}  // namespace twinsift::platform
