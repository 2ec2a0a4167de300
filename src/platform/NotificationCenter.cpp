// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/NotificationCenter.h"

#include <algorithm>
#include <condition_variable>
#include <thread>

namespace twinsift::platform {

// Delivers notifications to registered handlers and lets observers leave while other threads are
// posting. post copies the matching entries under m_mutex, then calls their handlers with neither
// mutex held, noting its thread in the entry's running list. remove takes entries out of the list,
// marks them dead and waits on idle until other threads have left their handlers. Shared pointers
// keep an entry alive for a post that copied it before its removal.
struct NotificationCenter::Entry {
  const void* observer;
  std::string name;
  Handler handler;
  // Calls in flight on other threads; removal waits for them to end.
  std::mutex mutex;
  std::condition_variable idle;
  bool alive = true;
  // One element per call in flight: a handler that posts its own notification again puts its
  // thread here twice.
  std::vector<std::thread::id> running;
};

NotificationCenter& NotificationCenter::defaultCenter() {
  static NotificationCenter* center = new NotificationCenter;  // lives until exit
  return *center;
}

void NotificationCenter::addObserver(const void* observer, std::string name, Handler handler) {
  auto e = std::make_shared<Entry>();
  e->observer = observer;
  e->name = std::move(name);
  e->handler = std::move(handler);
  std::lock_guard lock(m_mutex);
  m_entries.push_back(std::move(e));
}

void NotificationCenter::removeObserver(const void* observer) { remove(observer, nullptr); }

void NotificationCenter::removeObserver(const void* observer, const std::string& name) {
  remove(observer, &name);
}

void NotificationCenter::remove(const void* observer, const std::string* name) {
  std::vector<std::shared_ptr<Entry>> removed;
  {
    std::lock_guard lock(m_mutex);
    // The stable form keeps the remaining observers in the order they were added, which is the
    // order post calls them in.
    auto keep = std::stable_partition(m_entries.begin(), m_entries.end(), [&](const auto& e) {
      return !(e->observer == observer && (!name || e->name == *name));
    });
    removed.assign(keep, m_entries.end());
    m_entries.erase(keep, m_entries.end());
  }
  const auto self = std::this_thread::get_id();
  for (auto& e : removed) {
    std::unique_lock lock(e->mutex);
    e->alive = false;
    // A handler removing its own observer must not wait for itself.
    e->idle.wait(lock, [&] {
      return std::all_of(e->running.begin(), e->running.end(), [&](auto id) { return id == self; });
    });
  }
}

void NotificationCenter::post(const std::string& name, std::any object, UserInfo userInfo) {
  std::vector<std::shared_ptr<Entry>> targets;
  {
    std::lock_guard lock(m_mutex);
    for (const auto& e : m_entries)
      if (e->name.empty() || e->name == name) targets.push_back(e);
  }
  if (targets.empty()) return;
  const Notification n{name, std::move(object), std::move(userInfo)};
  const auto self = std::this_thread::get_id();
  for (auto& e : targets) {
    {
      std::lock_guard lock(e->mutex);
      // The entry was removed after the copy was made. alive is tested and running is filled under
      // one lock, so a removal on another thread either prevents this call or waits for it.
      if (!e->alive) continue;
      e->running.push_back(self);
    }
    // With no lock held here, the handler may itself add or remove observers or post.
    e->handler(n);
    {
      std::lock_guard lock(e->mutex);
      // Erases a single element, leaving in place the one that belongs to an outer call on the
      // same thread.
      e->running.erase(std::find(e->running.begin(), e->running.end(), self));
    }
    e->idle.notify_all();
  }
}

size_t NotificationCenter::observerCount() const {
  std::lock_guard lock(m_mutex);
  return m_entries.size();
}

}  // namespace twinsift::platform
