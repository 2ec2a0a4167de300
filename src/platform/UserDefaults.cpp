// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/UserDefaults.h"

#include <cctype>
#include <cstring>

#include "util/DecimalNumber.h"

namespace twinsift::platform {
namespace {

// Looks a setting up in the backend, then among the registered fallbacks, and converts what it
// finds to the type asked for. m_mutex guards the backend pointer and the fallbacks,
// m_observersMutex the observer list, and the two are never held together. Setters change the
// backend under the first lock and call didChange() after releasing it, so that handlers can use
// the store again. The text helpers scan NUL-terminated strings and rely on the terminator to stop
// them.
const char* skipBlanks(const char* s) {
  while (*s == ' ' || *s == '\t' || *s == '\n' || *s == '\r') ++s;
  return s;
}

// Looks no further than the first telling character: "-007" skips the sign and zeros, meets 7 and
// is true; "00" reaches the terminator and is false; "0.5" stops at the point and is false.
bool stringToBool(const std::string& text) {
  const char* s = skipBlanks(text.c_str());
  if (*s == 'Y' || *s == 'y' || *s == 'T' || *s == 't') return true;
  if (*s == '+' || *s == '-') ++s;
  while (*s == '0') ++s;
  return *s >= '1' && *s <= '9';
}

// Out-of-range text is clamped to the nearest limit instead of wrapping round.
long long stringToInteger(const std::string& text) {
  const char* s = skipBlanks(text.c_str());
  // Values that a file-backed store wrote for booleans.
  if (std::strcmp(s, "true") == 0 || std::strcmp(s, "YES") == 0) return 1;
  bool negative = false;
  if (*s == '+' || *s == '-') negative = *s++ == '-';
  unsigned long long v = 0;
  while (std::isdigit(static_cast<unsigned char>(*s))) {
    unsigned digit = static_cast<unsigned>(*s++ - '0');
    // Tests before multiplying, so v cannot overflow. With v = 922337203685477580 a digit 7 still
    // fits and gives INT64_MAX; a digit 8 lowers the bound to ...579 and clamps.
    if (v > (static_cast<unsigned long long>(INT64_MAX) - digit) / 10) {
      v = static_cast<unsigned long long>(INT64_MAX) + (negative ? 1 : 0);
      break;
    }
    v = v * 10 + digit;
  }
  // Negated as unsigned, because the magnitude of the smallest value, INT64_MAX + 1, has no
  // positive long long.
  return negative ? static_cast<long long>(0 - v) : static_cast<long long>(v);
}

// The settings file writes numbers with the C locale's decimal point, so they
// are read that way whatever the user's locale ("0.5", never "0,5").
double stringToDouble(const std::string& text) {
  const char* s = skipBlanks(text.c_str());
  if (std::strcmp(s, "true") == 0 || std::strcmp(s, "YES") == 0) return 1.0;
  if (*s == '+') ++s;
  const util::DecimalResult r = util::readDecimal(s);
  return r.ec == std::errc() ? r.value : 0.0;
}

}  // namespace

// Returns a copy, so the caller's value stays valid when another thread changes the map.
std::optional<DefaultsValue> MemoryDefaultsBackend::read(const std::string& key) {
  std::lock_guard lock(m_mutex);
  auto it = m_values.find(key);
  if (it == m_values.end()) return std::nullopt;
  return it->second;
}

void MemoryDefaultsBackend::write(const std::string& key, const DefaultsValue& value) {
  std::lock_guard lock(m_mutex);
  m_values[key] = value;
}

void MemoryDefaultsBackend::remove(const std::string& key) {
  std::lock_guard lock(m_mutex);
  m_values.erase(key);
}

UserDefaults::UserDefaults() : m_backend(std::make_shared<MemoryDefaultsBackend>()) {}

// The object is never destroyed, so code that runs while the process exits can still use it.
UserDefaults& UserDefaults::standardUserDefaults() {
  static UserDefaults* defaults = new UserDefaults;
  return *defaults;
}

// A null backend is replaced by an empty in-memory one, which keeps m_backend non-null for all
// other methods. Values in the old backend are not carried over.
void UserDefaults::setBackend(std::shared_ptr<DefaultsBackend> backend) {
  std::lock_guard lock(m_mutex);
  m_backend = backend ? std::move(backend) : std::make_shared<MemoryDefaultsBackend>();
}

// Merges into the earlier registrations; a key registered again takes the newer value.
void UserDefaults::registerDefaults(const std::map<std::string, DefaultsValue>& defaults) {
  std::lock_guard lock(m_mutex);
  for (const auto& [k, v] : defaults) m_registered[k] = v;
}

void UserDefaults::resetRegisteredDefaults() {
  std::lock_guard lock(m_mutex);
  m_registered.clear();
}

// A stored value wins even when it is false, 0 or "". The backend is called with m_mutex held, so
// it must not call back into this store.
std::optional<DefaultsValue> UserDefaults::objectForKey(const std::string& key) {
  std::lock_guard lock(m_mutex);
  if (auto v = m_backend->read(key)) return v;
  auto it = m_registered.find(key);
  if (it == m_registered.end()) return std::nullopt;
  return it->second;
}

bool UserDefaults::boolForKey(const std::string& key) {
  auto v = objectForKey(key);
  return v && toBool(*v);
}

long long UserDefaults::integerForKey(const std::string& key) {
  auto v = objectForKey(key);
  return v ? toInteger(*v) : 0;
}

float UserDefaults::floatForKey(const std::string& key) { return static_cast<float>(doubleForKey(key)); }

double UserDefaults::doubleForKey(const std::string& key) {
  auto v = objectForKey(key);
  return v ? toDouble(*v) : 0.0;
}

std::string UserDefaults::stringForKey(const std::string& key) {
  auto v = objectForKey(key);
  return v ? toString(*v) : std::string();
}

// Observers are told even when the new value equals the old one.
void UserDefaults::setObject(const std::string& key, const DefaultsValue& value) {
  {
    // The lock must end before didChange(): a handler that reads a setting would otherwise
    // deadlock on this non-recursive mutex.
    std::lock_guard lock(m_mutex);
    m_backend->write(key, value);
  }
  didChange(key);
}

// Observers run even if nothing was stored. A handler that reads the key then gets the registered
// fallback, if there is one.
void UserDefaults::removeObjectForKey(const std::string& key) {
  {
    std::lock_guard lock(m_mutex);
    m_backend->remove(key);
  }
  didChange(key);
}

// Duplicates are kept: adding the same observer and key twice runs the handler twice per change.
void UserDefaults::addObserver(const void* observer, std::string key, ChangeHandler handler) {
  std::lock_guard lock(m_observersMutex);
  m_observers.push_back({observer, std::move(key), std::make_shared<ChangeHandler>(std::move(handler))});
}

// Drops the observer's entries for all keys at once.
void UserDefaults::removeObserver(const void* observer) {
  std::lock_guard lock(m_observersMutex);
  std::erase_if(m_observers, [&](const Observation& o) { return o.observer == observer; });
}

// Collects the matching handlers under the lock and runs them without it, so a handler may add or
// remove observers. The shared pointers keep a collected handler alive if its entry is removed
// meanwhile.
void UserDefaults::didChange(const std::string& key) {
  std::vector<std::shared_ptr<ChangeHandler>> handlers;
  {
    std::lock_guard lock(m_observersMutex);
    for (const auto& o : m_observers)
      if (o.key == key) handlers.push_back(o.handler);
  }
  for (const auto& h : handlers) (*h)(key);
}

bool UserDefaults::synchronize() {
  std::lock_guard lock(m_mutex);
  return m_backend->sync();
}

bool UserDefaults::toBool(const DefaultsValue& v) {
  if (auto b = std::get_if<bool>(&v)) return *b;
  if (auto i = std::get_if<long long>(&v)) return *i != 0;
  if (auto d = std::get_if<double>(&v)) return *d != 0.0;
  return stringToBool(std::get<std::string>(v));
}

long long UserDefaults::toInteger(const DefaultsValue& v) {
  if (auto b = std::get_if<bool>(&v)) return *b ? 1 : 0;
  if (auto i = std::get_if<long long>(&v)) return *i;
  // Truncates toward zero: 2.7 gives 2 and -2.7 gives -2.
  if (auto d = std::get_if<double>(&v)) return static_cast<long long>(*d);
  return stringToInteger(std::get<std::string>(v));
}

double UserDefaults::toDouble(const DefaultsValue& v) {
  if (auto b = std::get_if<bool>(&v)) return *b ? 1.0 : 0.0;
  if (auto i = std::get_if<long long>(&v)) return static_cast<double>(*i);
  if (auto d = std::get_if<double>(&v)) return *d;
  return stringToDouble(std::get<std::string>(v));
}

std::string UserDefaults::toString(const DefaultsValue& v) {
  if (auto b = std::get_if<bool>(&v)) return *b ? "1" : "0";
  if (auto i = std::get_if<long long>(&v)) return std::to_string(*i);
  if (auto d = std::get_if<double>(&v)) {
    char buf[64];  // as "%g" in the C locale
    return std::string(buf, util::writeDecimal(buf, buf + sizeof buf, *d, 'g', 6));
  }
  return std::get<std::string>(v);
}

}  // namespace twinsift::platform
