// SPDX-License-Identifier: GPL-3.0-or-later
// A serial operation queue: operations run one at a time, in the order they
// were added, on one worker thread of the queue's own.
//
// Cancelling an operation only asks it to stop: it tests isCancelled() at
// the points it chooses and ends there. cancelAllOperations() asks every
// operation that is queued or running; an operation added afterwards is not
// affected. An operation that was cancelled before it started still runs its
// main(), which is expected to notice it at once.
//
// Threads: any thread may add and cancel, also an operation's own main() (or
// a notification handler it calls). The destructor cancels everything, waits
// for the running operation and must not run on the worker itself.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

namespace twinsift::fastclean {

class Operation {
 public:
  virtual ~Operation() = default;
  virtual void main() = 0;

  void cancel() { m_stop.request_stop(); }
  bool isCancelled() const { return m_stop.stop_requested(); }
  bool isFinished() const { return m_finished.load(); }

 private:
  friend class OperationQueue;
  std::stop_source m_stop;
  std::atomic<bool> m_finished{false};
};

class OperationQueue {
 public:
  OperationQueue();
  ~OperationQueue();
  OperationQueue(const OperationQueue&) = delete;
  OperationQueue& operator=(const OperationQueue&) = delete;

  void addOperation(std::shared_ptr<Operation> operation);
  void cancelAllOperations();
  // Returns when nothing is queued or running (never call it from an operation).
  void waitUntilAllOperationsAreFinished();
  // Queued and running operations.
  size_t operationCount() const;

 private:
  void run(std::stop_token stop);

  mutable std::mutex m_mutex;
  std::condition_variable_any m_wake;
  std::condition_variable m_idle;
  std::deque<std::shared_ptr<Operation>> m_queued;
  std::shared_ptr<Operation> m_running;
  std::jthread m_worker;  // last: it starts once everything else is set up
};

}  // namespace twinsift::fastclean
