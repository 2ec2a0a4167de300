// SPDX-License-Identifier: GPL-3.0-or-later
#include "fastclean/OperationQueue.h"

namespace twinsift::fastclean {

// Runs operations one after another on a single worker thread, with m_mutex guarding the deque and
// m_running. addOperation appends and wakes the worker; run() moves the front into m_running and
// calls main() with the mutex released, so main() may itself add or cancel.
OperationQueue::OperationQueue() : m_worker([this](std::stop_token stop) { run(stop); }) {}

OperationQueue::~OperationQueue() {
  // Cancelling comes first because the worker empties the deque before it returns, and the join
  // would otherwise wait for each operation's full work.
  cancelAllOperations();
  m_worker.request_stop();
  m_worker.join();
}

void OperationQueue::addOperation(std::shared_ptr<Operation> operation) {
  if (!operation) return;
  {
    std::lock_guard lock(m_mutex);
    m_queued.push_back(std::move(operation));
  }
  m_wake.notify_one();
}

void OperationQueue::cancelAllOperations() {
  std::lock_guard lock(m_mutex);
  for (auto& op : m_queued) op->cancel();
  if (m_running) m_running->cancel();
}

void OperationQueue::waitUntilAllOperationsAreFinished() {
  std::unique_lock lock(m_mutex);
  m_idle.wait(lock, [&] { return m_queued.empty() && !m_running; });
}

size_t OperationQueue::operationCount() const {
  std::lock_guard lock(m_mutex);
  return m_queued.size() + (m_running ? 1 : 0);
}

void OperationQueue::run(std::stop_token stop) {
  std::unique_lock lock(m_mutex);
  while (true) {
    // Operations queued before the end still run: cancelled, they end at once.
    m_wake.wait(lock, stop, [&] { return !m_queued.empty(); });
    // The wait ends with an empty deque only after a stop request.
    if (m_queued.empty()) return;
    m_running = std::move(m_queued.front());
    m_queued.pop_front();
    std::shared_ptr<Operation> op = m_running;
    lock.unlock();
    op->main();
    op->m_finished = true;
    lock.lock();
    m_running.reset();
    if (m_queued.empty()) m_idle.notify_all();
    lock.unlock();
    op.reset();  // perhaps the last reference: let it go outside the lock
    lock.lock();
  }
}

}  // namespace twinsift::fastclean
