// SPDX-License-Identifier: GPL-3.0-or-later
// Wakes when the process's mount table changes.
//
// The kernel flags a change of /proc/self/mountinfo as POLLPRI|POLLERR on an
// open descriptor (a plain POLLIN is always ready, and inotify never fires on
// it). A thread of its own polls the descriptor; after a change it waits for
// the burst to settle (150 ms), re-reads the whole table and hands it to the
// callback, on that thread. Destruction stops and joins the thread.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/MountTable.h"

namespace twinsift::platform {

class MountTableWatcher {
 public:
  using Changed = std::function<void(const std::vector<MountEntry>& table)>;

  // `initial` receives the table as it is when watching starts.
  MountTableWatcher(Changed changed, std::vector<MountEntry>* initial = nullptr,
                    std::string path = kMountInfoPath,
                    std::chrono::milliseconds settle = std::chrono::milliseconds(150));
  ~MountTableWatcher();
  MountTableWatcher(const MountTableWatcher&) = delete;
  MountTableWatcher& operator=(const MountTableWatcher&) = delete;

  // False when the table could not be opened; nothing is then reported.
  bool isWatching() const { return m_fd >= 0; }

 private:
  void run();
  // Waits on the stop descriptor for `ms`; true when asked to stop.
  bool stopRequested(int ms) const;

  Changed m_changed;
  std::chrono::milliseconds m_settle;
  int m_fd = -1;
  int m_stop = -1;  // eventfd
  std::thread m_thread;
};

}  // namespace twinsift::platform
