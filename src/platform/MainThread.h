// SPDX-License-Identifier: GPL-3.0-or-later
// "The main thread": where everything that touches the screen runs.
//
// The core never names Qt: it hands work to MainThread, behind which the
// application installs an executor for the Qt GUI thread (QtMainThread.h).
// Without one installed (the command-line tool) the calling thread counts as
// the main thread and tasks run inline. Tests may install a ManualMainThread
// and drive it from the thread of their choice.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace twinsift::platform {

class MainThreadExecutor {
 public:
  virtual ~MainThreadExecutor() = default;
  // Queues a task to run later on the main thread.
  virtual void post(std::function<void()> task) = 0;
  virtual bool isMainThread() const = 0;
};

class MainThread {
 public:
  // Installs the executor (nullptr: run inline). Not thread-safe against
  // concurrent dispatch; done once at start-up or in a test's set-up.
  static void setExecutor(std::shared_ptr<MainThreadExecutor> executor);
  static std::shared_ptr<MainThreadExecutor> executor();

  static bool isMainThread();
  // Runs the task on the main thread later; returns at once.
  static void async(std::function<void()> task);
  // Runs the task on the main thread and waits for it to end. Called on the
  // main thread itself, it runs the task inline.
  static void sync(std::function<void()> task);
};

// A queue that runs its tasks when the owner thread calls drain(): the main
// thread of tests and of the command-line tool.
class ManualMainThread final : public MainThreadExecutor {
 public:
  ManualMainThread();  // the constructing thread is the main thread
  void post(std::function<void()> task) override;
  bool isMainThread() const override;
  // Runs queued tasks (also those queued while draining); returns how many ran.
  size_t drain();
  // Drains until `done` returns true or the time-out passes; returns done().
  bool drainUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

 private:
  std::thread::id m_owner;
  std::mutex m_mutex;
  std::condition_variable m_posted;
  std::deque<std::function<void()>> m_tasks;
};

}  // namespace twinsift::platform
