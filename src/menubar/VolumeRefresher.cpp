// SPDX-License-Identifier: GPL-3.0-or-later
#include "menubar/VolumeRefresher.h"

#include <optional>

#include "menubar/VolumesInfo.h"
#include "platform/MainThread.h"

namespace twinsift::menubar {

// Enumerates volumes on one worker thread and hands each list to the main thread. request() sets
// busy and wakes run(), which enumerates outside the lock and queues a call that clears busy and
// passes the list to done. The queued call holds only a weak pointer to the shared State, so it
// does nothing once the refresher is gone.
VolumeRefresher::VolumeRefresher(platform::VolumeProbeOptions options, Done done)
    : m_state(std::make_shared<State>()) {
  m_state->done = std::move(done);
  m_worker = std::thread([this, options = std::move(options)]() mutable { run(std::move(options)); });
}

VolumeRefresher::~VolumeRefresher() {
  {
    // Set under the lock, or the worker could test its wait condition, miss the change and sleep
    // through the wake-up, leaving join() waiting.
    std::lock_guard lock(m_state->mutex);
    m_state->stop = true;
    m_state->done = nullptr;  // a list still queued for the main thread is dropped
  }
  m_state->wake.notify_all();
  m_worker.join();
}

bool VolumeRefresher::request() {
  {
    std::lock_guard lock(m_state->mutex);
    if (m_state->busy) return false;
    m_state->busy = m_state->requested = true;
  }
  m_state->wake.notify_all();
  return true;
}

bool VolumeRefresher::isBusy() const {
  std::lock_guard lock(m_state->mutex);
  return m_state->busy;
}

void VolumeRefresher::run(platform::VolumeProbeOptions options) {
  std::optional<VolumesInfo> info;  // made here: its first enumeration runs on this thread too
  for (;;) {
    {
      std::unique_lock lock(m_state->mutex);
      // The condition also catches a request made before the worker got here, and spurious
      // wake-ups.
      m_state->wake.wait(lock, [&] { return m_state->requested || m_state->stop; });
      if (m_state->stop) return;
      m_state->requested = false;
    }
    if (!info) {
      // The constructor already enumerates, before the flag below is set; getAllVolsInfo() clears
      // that list and starts again.
      info.emplace(options);
      info->keepVolumesWithoutAnswer = true;
    }
    // A copy, because the returned reference is to a vector that the next round clears.
    std::vector<TWVolumeInfo> list = info->getAllVolsInfo();
    platform::MainThread::async([weak = std::weak_ptr<State>(m_state), list = std::move(list)]() mutable {
      auto state = weak.lock();
      if (!state) return;
      Done done;
      {
        std::lock_guard lock(state->mutex);
        state->busy = false;
        // Copied so that it runs without the lock: done may then call request() or isBusy()
        // without deadlock.
        done = state->done;
      }
      if (done) done(std::move(list));
    });
  }
}

}  // namespace twinsift::menubar
