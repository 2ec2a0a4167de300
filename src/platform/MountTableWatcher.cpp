// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/MountTableWatcher.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>

namespace twinsift::platform {

// Polls an open mount table on a thread of its own and passes the re-read table to the callback
// after a change. run waits on two descriptors, the table and an eventfd that the destructor
// writes to, and stopRequested waits on the eventfd alone while a burst settles. The thread starts
// last in the constructor, once both descriptors are open and the initial table has been read.
MountTableWatcher::MountTableWatcher(Changed changed, std::vector<MountEntry>* initial, std::string path,
                                     std::chrono::milliseconds settle)
    : m_changed(std::move(changed)), m_settle(settle) {
  // Open before the first read: any change after the open is then reported.
  m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (m_fd < 0) return;
  m_stop = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (m_stop < 0) {
    ::close(m_fd);
    m_fd = -1;
    return;
  }
  std::vector<MountEntry> table;
  readMountTable(table, m_fd);
  if (initial) *initial = std::move(table);
  m_thread = std::thread([this] { run(); });
}

MountTableWatcher::~MountTableWatcher() {
  if (m_thread.joinable()) {
    uint64_t one = 1;
    // Nothing reads the eventfd, so it stays readable and ends whichever poll the thread is in or
    // reaches next.
    [[maybe_unused]] ssize_t n = ::write(m_stop, &one, sizeof one);
    m_thread.join();
  }
  if (m_stop >= 0) ::close(m_stop);
  if (m_fd >= 0) ::close(m_fd);
}

bool MountTableWatcher::stopRequested(int ms) const {
  struct pollfd p = {m_stop, POLLIN, 0};
  int n;
  do {
    n = ::poll(&p, 1, ms);
  } while (n < 0 && errno == EINTR);
  return n > 0;
}

void MountTableWatcher::run() {
  for (;;) {
    struct pollfd fds[2] = {{m_fd, POLLPRI, 0}, {m_stop, POLLIN, 0}};
    int n = ::poll(fds, 2, -1);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // The stop request is looked at first, so a change that arrives together with it is not
    // reported.
    if (fds[1].revents) return;
    if (!(fds[0].revents & (POLLPRI | POLLERR))) continue;
    // Mounting a disk often comes as several changes in a row; take them as one.
    if (stopRequested(static_cast<int>(m_settle.count()))) return;
    std::vector<MountEntry> table;
    if (readMountTable(table, m_fd)) m_changed(table);
  }
}

}  // namespace twinsift::platform
