// SPDX-License-Identifier: GPL-3.0-or-later
// Total and free bytes of a mounted file system, without letting a dead
// network server hang the caller.
//
// statvfs(2) on an NFS or CIFS mount whose server is gone blocks in the
// kernel for minutes. The call therefore runs on a thread of its own and the
// caller waits at most `timeout`; a call that has not come back is left to
// finish on its own. Probes of a path whose call is still out share it: they
// wait for what is left of its time, so once it has overrun they answer
// "unavailable" at once, until it has come back.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace twinsift::platform {

struct SpaceInfo {
  uint64_t totalBytes = 0;  // f_blocks × f_frsize
  uint64_t freeBytes = 0;   // f_bavail × f_frsize: what an ordinary user may still write
};

inline constexpr std::chrono::milliseconds kSpaceProbeTimeout{1500};

// nullopt when statvfs failed or did not answer in time; `timedOut`, when
// given, tells the two apart (a server that does not answer, not a failure).
std::optional<SpaceInfo> probeSpace(const std::string& mountPoint,
                                    std::chrono::milliseconds timeout = kSpaceProbeTimeout,
                                    bool* timedOut = nullptr);

}  // namespace twinsift::platform
