// SPDX-License-Identifier: GPL-3.0-or-later
#include "removal/PrivilegedHelper.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "removal/HelperProtocol.h"

extern char** environ;

namespace twinsift::removal {
namespace {

// Writes to the helper's pipe without letting a vanished helper kill us with
// SIGPIPE: the signal is blocked on this thread and a pending one discarded.
bool writeNoSigpipe(int fd, const std::string& data) {
  sigset_t pipeSet, old;
  sigemptyset(&pipeSet);
  sigaddset(&pipeSet, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSet, &old);
  bool ok = true;
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (!ok) {
    const timespec zero{0, 0};
    while (sigtimedwait(&pipeSet, nullptr, &zero) > 0) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return ok;
}

// A wait status as one number: the exit code, or 128 + the signal.
int exitStatus(int st) { return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st); }

}  // namespace

PrivilegedHelper::~PrivilegedHelper() { shutDown(); }

PrivilegedHelper::StartResult PrivilegedHelper::start(const std::string& elevationTool,
                                                      const std::string& helperPath) {
  std::lock_guard lock(m_mutex);
  int in[2], out[2];
  if (::pipe2(in, O_CLOEXEC) != 0) {
    m_status = errno;
    return StartResult::SpawnFailed;
  }
  if (::pipe2(out, O_CLOEXEC) != 0) {
    m_status = errno;
    ::close(in[0]);
    ::close(in[1]);
    return StartResult::SpawnFailed;
  }
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&fa, out[1], STDOUT_FILENO);
  std::string tool = elevationTool, helper = helperPath;
  char* argv[] = {tool.data(), helper.data(), nullptr};
  pid_t pid = -1;
  int rc = posix_spawn(&pid, tool.c_str(), &fa, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&fa);
  ::close(in[0]);
  ::close(out[1]);
  m_toHelper = in[1];
  m_fromHelper = out[0];
  if (rc != 0) {
    m_status = rc;
    m_reaped = true;
    shutDown();
    return StartResult::SpawnFailed;
  }
  m_pid = pid;
  m_reaped = false;

  std::string line;
  if (!readLine(line)) {
    shutDown();  // reaps the tool; its exit status tells why
    return StartResult::Ended;
  }
  if (line != helper_protocol::kHello) {
    shutDown();
    m_status = -1;
    return StartResult::BadGreeting;
  }
  return StartResult::Started;
}

bool PrivilegedHelper::readLine(std::string& line) {
  for (;;) {
    auto nl = m_pending.find('\n');
    if (nl != std::string::npos) {
      line = m_pending.substr(0, nl);
      m_pending.erase(0, nl + 1);
      return true;
    }
    char buf[512];
    ssize_t n = ::read(m_fromHelper, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    m_pending.append(buf, static_cast<size_t>(n));
  }
}

int PrivilegedHelper::remove(const std::string& path, std::string* errorText) {
  std::lock_guard lock(m_mutex);
  if (m_toHelper < 0) return EPIPE;
  std::string request = helper_protocol::kRemove;
  request += '\0';
  request += path;
  request += '\0';
  std::string reply;
  if (!writeNoSigpipe(m_toHelper, request) || !readLine(reply)) {
    if (errorText) *errorText = "the helper has ended";
    return EPIPE;
  }
  if (reply == "ok") return 0;
  if (reply.rfind("err ", 0) == 0) {
    char* end = nullptr;
    long err = std::strtol(reply.c_str() + 4, &end, 10);
    if (errorText) *errorText = (end && *end == ' ') ? std::string(end + 1) : reply;
    return err > 0 ? static_cast<int>(err) : EIO;
  }
  if (errorText) *errorText = "unexpected reply: " + reply;
  return EPROTO;
}

bool PrivilegedHelper::alive() {
  std::lock_guard lock(m_mutex);
  if (m_pid <= 0 || m_reaped) return false;
  int st = 0;
  pid_t r = ::waitpid(m_pid, &st, WNOHANG);
  if (r == 0) return true;
  m_reaped = true;
  m_status = exitStatus(st);
  return false;
}

void PrivilegedHelper::shutDown() {
  if (m_toHelper >= 0) ::close(m_toHelper);
  m_toHelper = -1;
  if (m_pid > 0 && !m_reaped) {
    // End of input ends the helper after the request it is serving; pkexec
    // passes the helper's exit status on.
    int st = 0;
    pid_t r;
    while ((r = ::waitpid(m_pid, &st, 0)) < 0 && errno == EINTR) {
    }
    if (r == m_pid) m_status = exitStatus(st);
    m_reaped = true;
  }
  if (m_fromHelper >= 0) ::close(m_fromHelper);
  m_fromHelper = -1;
}

}  // namespace twinsift::removal
