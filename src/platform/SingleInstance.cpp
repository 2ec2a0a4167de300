// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/SingleInstance.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/SystemLog.h"

namespace twinsift::platform {

namespace {

// A folder we may keep sockets in: a real folder (not a link), ours, closed to others.
bool isPrivateFolder(const std::string& path) {
  struct stat st;
  // lstat() does not follow a link, so a link to a proper folder fails the S_ISDIR test below.
  if (::lstat(path.c_str(), &st) != 0) return false;
  // The mask 077 picks the bits for group and others: mode 0700 leaves 0 and passes, 0750 leaves
  // 050 and is refused.
  return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

bool fillAddress(const std::string& path, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  // The terminating zero has to fit too: with the 108 bytes Linux gives sun_path, a path of 107
  // passes and one of 108 is refused.
  if (path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// Writes all of `text`; false on error.
bool writeAll(int fd, const char* text) {
  size_t left = std::strlen(text);
  while (left > 0) {
    // MSG_NOSIGNAL turns a peer that has closed into an error return; a SIGPIPE would end the
    // process by default.
    ssize_t n = ::send(fd, text, left, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::string SingleInstance::runtimeDirectory() {
  if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && xdg[0] == '/') {
    // An absolute folder that fails the check yields no folder at all; /tmp is tried only when the
    // variable is unset or not absolute.
    if (isPrivateFolder(xdg)) return xdg;
    SystemLog::format(Priority::Warning, "XDG_RUNTIME_DIR %s is not a private folder of this user", xdg);
    return {};
  }
  uid_t uid = ::geteuid();
  std::string user = std::to_string(uid);
  if (const passwd* pw = ::getpwuid(uid); pw && pw->pw_name && *pw->pw_name) user = pw->pw_name;
  std::string dir = "/tmp/runtime-" + user;
  // An existing entry is accepted for the moment, whoever made it; the check that follows decides
  // whether it can be used.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return {};
  if (isPrivateFolder(dir)) return dir;
  SystemLog::format(Priority::Warning, "%s is not a private folder of this user", dir.c_str());
  return {};
}

// The lock is taken before the socket file is touched, since only its holder may remove or create
// that file. Each early return leaves the role Unavailable unless the lock was found taken.
SingleInstance::SingleInstance(std::string runtimeDir) {
  if (runtimeDir.empty()) runtimeDir = runtimeDirectory();
  if (runtimeDir.empty()) return;
  m_socketPath = runtimeDir + "/twinsift.socket";
  sockaddr_un addr;
  if (!fillAddress(m_socketPath, addr)) {
    SystemLog::format(Priority::Warning, "socket path too long: %s", m_socketPath.c_str());
    return;
  }

  m_lockPath = runtimeDir + "/twinsift.lock";
  // An flock belongs to the open file, so a child process that inherited the descriptor would keep
  // the lock after this one died; O_CLOEXEC prevents that across exec.
  m_lockFd = ::open(m_lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (m_lockFd < 0) {
    SystemLog::format(Priority::Warning, "cannot open %s: %s", m_lockPath.c_str(), std::strerror(errno));
    return;
  }
  int rc;
  while ((rc = ::flock(m_lockFd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
  }
  if (rc != 0) {
    // Only a lock held elsewhere makes this a second start; another error leaves the role
    // Unavailable.
    if (errno == EWOULDBLOCK) m_role = Role::Secondary;
    ::close(m_lockFd);
    m_lockFd = -1;
    return;
  }

  // We hold the lock, so a socket file here is left over from an instance
  // that died without removing it.
  ::unlink(m_socketPath.c_str());
  m_listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Bind with a private mode from the start (the folder is private already).
  mode_t old = ::umask(077);
  // The chain stops at the first failing step, so errno below describes that step. From listen()
  // on, clients can connect and queue before anything accepts them.
  bool bound = m_listenFd >= 0 && ::bind(m_listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
               ::listen(m_listenFd, 8) == 0;
  ::umask(old);
  if (!bound) {
    SystemLog::format(Priority::Warning, "cannot listen on %s: %s", m_socketPath.c_str(), std::strerror(errno));
    if (m_listenFd >= 0) ::close(m_listenFd);
    m_listenFd = -1;
    return;  // keep the lock: we are still the only instance
  }
  m_role = Role::Primary;
}

SingleInstance::~SingleInstance() {
  if (m_listenFd >= 0) ::close(m_listenFd);
  // The socket file goes while the lock is still held. In the other order a new instance could
  // take the lock and bind, and its fresh socket file would be deleted here.
  if (m_role == Role::Primary) ::unlink(m_socketPath.c_str());
  if (m_lockFd >= 0) ::close(m_lockFd);
}

int SingleInstance::takeListeningSocket() {
  int fd = m_listenFd;
  // Forgetting the descriptor passes ownership on: the destructor no longer closes it, and a
  // second call returns -1.
  m_listenFd = -1;
  return fd;
}

bool SingleInstance::lockIsHeld() const {
  int fd = ::open(m_lockPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  // A shared lock is refused while the exclusive one is held. If it is granted, nobody holds the
  // lock, and closing the descriptor gives it up again.
  bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return held;
}

bool SingleInstance::requestReopen(std::chrono::milliseconds timeout) const {
  if (m_role != Role::Secondary) return false;
  sockaddr_un addr;
  if (!fillAddress(m_socketPath, addr)) return false;
  auto deadline = std::chrono::steady_clock::now() + timeout;
  auto left = [&] {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // Clamped at 0 because poll() takes a negative time-out as wait for ever: 120 ms past the
    // deadline gives 0, not -120.
    return static_cast<int>(std::max<long long>(0, ms.count()));
  };

  int fd = -1;
  for (;;) {
    // Each attempt uses a new socket, and the failed one is closed before the pause.
    fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) break;
    int err = errno;
    ::close(fd);
    fd = -1;
    // Not listening yet: the running instance is still starting, unless it
    // has ended meanwhile (then the lock is free and nobody will answer).
    if ((err != ENOENT && err != ECONNREFUSED && err != EAGAIN) || left() == 0 || !lockIsHeld()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }

  bool ok = writeAll(fd, kReopenRequest);
  std::string reply;
  // The reply may arrive in pieces, "o" and then "k\n", so reading goes on until a newline or at
  // least 64 bytes.
  while (ok && reply.find('\n') == std::string::npos && reply.size() < 64) {
    pollfd p{fd, POLLIN, 0};
    int n = ::poll(&p, 1, left());
    if (n < 0 && errno == EINTR) continue;
    // Zero means the deadline passed; the comparison at the end then fails on the incomplete
    // reply.
    if (n <= 0) break;
    char buf[64];
    ssize_t got = ::read(fd, buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    reply.append(buf, static_cast<size_t>(got));
  }
  ::close(fd);
  // The match is exact, so "ok" without its newline counts as no answer.
  return ok && reply == kReopenReply;
}

}  // namespace twinsift::platform
