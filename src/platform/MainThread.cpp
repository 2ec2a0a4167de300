// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/MainThread.h"

#include <atomic>
#include <future>

namespace twinsift::platform {
namespace {
// Hands tasks to whichever thread counts as the main one. The one executor held here decides that:
// async and sync look it up, and with none installed they run the task on the calling thread.
// ManualMainThread is an executor with a mutex-guarded queue, filled by post from other threads or
// its own and emptied by drain or drainUntil.
std::shared_ptr<MainThreadExecutor>& slot() {
  static std::shared_ptr<MainThreadExecutor> executor;
  return executor;
}
}  // namespace

void MainThread::setExecutor(std::shared_ptr<MainThreadExecutor> executor) { slot() = std::move(executor); }

std::shared_ptr<MainThreadExecutor> MainThread::executor() { return slot(); }

bool MainThread::isMainThread() {
  auto e = slot();
  return !e || e->isMainThread();
}

void MainThread::async(std::function<void()> task) {
  auto e = slot();
  if (!e) {
    task();
    return;
  }
  e->post(std::move(task));
}

void MainThread::sync(std::function<void()> task) {
  auto e = slot();
  // Posting from the main thread and then waiting would block the very thread that has to run the
  // task.
  if (!e || e->isMainThread()) {
    task();
    return;
  }
  std::promise<void> done;
  auto finished = done.get_future();
  // The locals can be captured by reference because the wait below keeps this frame until the task
  // has run.
  e->post([&] {
    task();
    done.set_value();
  });
  finished.wait();
}

ManualMainThread::ManualMainThread() : m_owner(std::this_thread::get_id()) {}

void ManualMainThread::post(std::function<void()> task) {
  {
    std::lock_guard lock(m_mutex);
    m_tasks.push_back(std::move(task));
  }
  m_posted.notify_all();
}

bool ManualMainThread::isMainThread() const { return std::this_thread::get_id() == m_owner; }

size_t ManualMainThread::drain() {
  size_t ran = 0;
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard lock(m_mutex);
      if (m_tasks.empty()) return ran;
      // The task leaves the queue under the lock but runs after its release, so it may post
      // further tasks without blocking on m_mutex.
      task = std::move(m_tasks.front());
      m_tasks.pop_front();
    }
    task();
    ++ran;
  }
}

bool ManualMainThread::drainUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    drain();
    if (done()) return true;
    // The deadline is looked at only between drains, so a long task can overrun it.
    if (std::chrono::steady_clock::now() >= deadline) return done();
    // Wake on a posted task, and now and then for a condition set without one.
    std::unique_lock lock(m_mutex);
    m_posted.wait_for(lock, std::chrono::milliseconds(5), [&] { return !m_tasks.empty(); });
  }
}

}  // namespace twinsift::platform
