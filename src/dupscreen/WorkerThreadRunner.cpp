// SPDX-License-Identifier: GPL-3.0-or-later
#include "dupscreen/WorkerThreadRunner.h"

#include <QMetaObject>

namespace twinsift::dupscreen {

WorkerThreadRunner::WorkerThreadRunner(QObject* context, Work work, Completion completion)
    : m_context(context), m_completion(std::move(completion)) {
  m_thread = std::thread([this, work = std::move(work), context] {
    work();
    m_finished.store(true);
    // Queued to the context's thread; Qt drops the call if the context is gone.
    std::weak_ptr<int> alive = m_alive;
    QMetaObject::invokeMethod(
        context, [this, alive] {
          if (alive.lock() && m_completion) m_completion(this);
        },
        Qt::QueuedConnection);
  });
}

WorkerThreadRunner::~WorkerThreadRunner() {
  wait();
  m_alive.reset();  // a completion still queued finds the runner gone
}

void WorkerThreadRunner::wait() {
  if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) m_thread.join();
}

}  // namespace twinsift::dupscreen
