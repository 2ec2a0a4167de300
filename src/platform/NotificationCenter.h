// SPDX-License-Identifier: GPL-3.0-or-later
// The default notification centre: named notifications with an object and a
// user-info dictionary of string keys.
//
// Handlers run synchronously on the thread that posts, in the order the
// observers were added. Posting from a worker is safe; a handler that must
// touch widgets hops to the main thread itself (MainThread::async).
// removeObserver() returns only when no other thread is still running one of
// that observer's handlers, so an observer may free itself right after; a
// handler may remove its own observer.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace twinsift::platform {

using UserInfo = std::map<std::string, std::any>;

struct Notification {
  std::string name;
  std::any object;  // empty for nil
  UserInfo userInfo;

  // The user-info value of `key` as T, or `fallback` when absent or of another type.
  template <typename T>
  T info(const std::string& key, T fallback = T{}) const {
    auto it = userInfo.find(key);
    if (it == userInfo.end()) return fallback;
    if (const T* v = std::any_cast<T>(&it->second)) return *v;
    return fallback;
  }
};

class NotificationCenter {
 public:
  using Handler = std::function<void(const Notification&)>;

  static NotificationCenter& defaultCenter();

  // Adds a handler of `observer` (an identity only, never dereferenced) for
  // notifications named `name`; an empty name observes every notification.
  void addObserver(const void* observer, std::string name, Handler handler);
  // Removes every handler of `observer`, or only those for `name`.
  void removeObserver(const void* observer);
  void removeObserver(const void* observer, const std::string& name);

  void post(const std::string& name, std::any object = {}, UserInfo userInfo = {});

  size_t observerCount() const;

 private:
  struct Entry;
  void remove(const void* observer, const std::string* name);

  mutable std::mutex m_mutex;
  std::vector<std::shared_ptr<Entry>> m_entries;
};

}  // namespace twinsift::platform
