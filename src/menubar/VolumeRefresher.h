// SPDX-License-Identifier: GPL-3.0-or-later
// The status menu's volume list, enumerated on a worker of its own: the
// enumeration probes sizes and may wait on a network server, which must not
// hold up the screen.
//
// request() wakes the worker unless an enumeration is still in flight (the
// caller's tick is then skipped); the list is handed to `done` on the main
// thread. Destruction stops the worker (it may wait for one size probe, at
// most platform::kSpaceProbeTimeout) and drops a list not yet handed over.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "menubar/TWVolumeInfo.h"
#include "platform/VolumeProbe.h"

namespace twinsift::menubar {

class VolumeRefresher {
 public:
  using Done = std::function<void(std::vector<TWVolumeInfo> volumes)>;

  VolumeRefresher(platform::VolumeProbeOptions options, Done done);
  ~VolumeRefresher();
  VolumeRefresher(const VolumeRefresher&) = delete;
  VolumeRefresher& operator=(const VolumeRefresher&) = delete;

  // False when an enumeration is in flight (from the request until its list
  // has been handed over).
  bool request();
  bool isBusy() const;

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable wake;
    bool requested = false, busy = false, stop = false;
    Done done;
  };
  void run(platform::VolumeProbeOptions options);

  std::shared_ptr<State> m_state;
  std::thread m_worker;
};

}  // namespace twinsift::menubar
