// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/SpaceProbe.h"

#include <sys/statvfs.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

namespace twinsift::platform {
namespace {

struct Probe {
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  std::optional<SpaceInfo> result;
};

// Paths whose probe is still stuck in the kernel. Never destroyed, so a probe
// thread that outlives main() still finds it.
struct Pending {
  std::mutex mutex;
  std::set<std::string> paths;
};
Pending& pending() {
  static Pending* p = new Pending;
  return *p;
}

}  // namespace

std::optional<SpaceInfo> probeSpace(const std::string& mountPoint, std::chrono::milliseconds timeout) {
  {
    std::lock_guard lock(pending().mutex);
    if (!pending().paths.insert(mountPoint).second) return std::nullopt;  // still stuck from last time
  }
  auto probe = std::make_shared<Probe>();
  std::thread([probe, mountPoint] {
    struct statvfs st;
    std::optional<SpaceInfo> r;
    if (::statvfs(mountPoint.c_str(), &st) == 0) {
      const uint64_t frsize = st.f_frsize ? st.f_frsize : st.f_bsize;
      r = SpaceInfo{static_cast<uint64_t>(st.f_blocks) * frsize, static_cast<uint64_t>(st.f_bavail) * frsize};
    }
    {
      std::lock_guard lock(pending().mutex);
      pending().paths.erase(mountPoint);
    }
    std::lock_guard lock(probe->mutex);
    probe->result = r;
    probe->finished = true;
    probe->done.notify_all();
  }).detach();
  std::unique_lock lock(probe->mutex);
  if (!probe->done.wait_for(lock, timeout, [&] { return probe->finished; })) return std::nullopt;
  return probe->result;
}

}  // namespace twinsift::platform
