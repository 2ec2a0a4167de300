// SPDX-License-Identifier: GPL-3.0-or-later
// Runs one piece of work on a new background thread, then its completion on
// the GUI thread.
//
// The completion is queued to `context`'s thread (the GUI thread) and is
// dropped if `context` or the runner is gone by then; `context` must outlive
// the runner. The destructor waits for the work to
// end: whoever destroys a runner must first make its work stop (the
// engines' stop flags), and must not destroy it from inside work that waits
// for the GUI thread.
#pragma once

#include <QObject>
#include <QPointer>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace twinsift::dupscreen {

class WorkerThreadRunner {
 public:
  using Work = std::function<void()>;
  using Completion = std::function<void(WorkerThreadRunner*)>;

  // Starts at once.
  WorkerThreadRunner(QObject* context, Work work, Completion completion);
  ~WorkerThreadRunner();
  WorkerThreadRunner(const WorkerThreadRunner&) = delete;
  WorkerThreadRunner& operator=(const WorkerThreadRunner&) = delete;

  // True once the work has returned (the completion may still be queued).
  bool isFinished() const { return m_finished.load(); }
  // Blocks until the work has returned.
  void wait();

 private:
  QPointer<QObject> m_context;
  Completion m_completion;
  std::shared_ptr<int> m_alive = std::make_shared<int>(0);
  std::atomic<bool> m_finished{false};
  std::thread m_thread;
};

}  // namespace twinsift::dupscreen
