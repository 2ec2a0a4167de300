// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/SpaceProbe.h"

#include <sys/statvfs.h>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace twinsift::platform {
namespace {

struct Probe {
  std::mutex mutex;
  std::condition_variable done;
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
  bool finished = false;
  std::optional<SpaceInfo> result;
};

// Probes in flight by path. A caller that finds one shares it rather than
// starting another, so a stuck server holds at most one thread, and waits
// only for what is left of that probe's time. Never
// destroyed: a probe thread that outlives main() still finds it.
struct InFlight {
  std::mutex mutex;
  std::map<std::string, std::shared_ptr<Probe>> probes;
};
InFlight& inFlight() {
  static InFlight* p = new InFlight;
  return *p;
}

}  // namespace

std::optional<SpaceInfo> probeSpace(const std::string& mountPoint, std::chrono::milliseconds timeout, bool* timedOut) {
  if (timedOut) *timedOut = false;
  std::shared_ptr<Probe> probe;
  {
    std::lock_guard lock(inFlight().mutex);
    auto& slot = inFlight().probes[mountPoint];
    if (!slot) {
      slot = std::make_shared<Probe>();
      std::thread([probe = slot, mountPoint] {
        struct statvfs st;
        std::optional<SpaceInfo> r;
        if (::statvfs(mountPoint.c_str(), &st) == 0) {
          const uint64_t frsize = st.f_frsize ? st.f_frsize : st.f_bsize;
          r = SpaceInfo{static_cast<uint64_t>(st.f_blocks) * frsize, static_cast<uint64_t>(st.f_bavail) * frsize};
        }
        {
          std::lock_guard lock(inFlight().mutex);
          inFlight().probes.erase(mountPoint);
        }
        std::lock_guard lock(probe->mutex);
        probe->result = r;
        probe->finished = true;
        probe->done.notify_all();
      }).detach();
    }
    probe = slot;
  }
  std::unique_lock lock(probe->mutex);
  if (!probe->done.wait_until(lock, probe->started + timeout, [&] { return probe->finished; })) {
    if (timedOut) *timedOut = true;
    return std::nullopt;
  }
  return probe->result;
}

}  // namespace twinsift::platform
