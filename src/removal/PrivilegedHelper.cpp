// SPDX-License-Identifier: GPL-3.0-or-later
#include "removal/PrivilegedHelper.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "removal/HelperProtocol.h"

// Runs one helper process through an elevation tool and talks to it over two pipes. start() spawns
// the tool and waits for the greeting line; after that each remove() writes one request and reads
// one reply made of NUL-ended fields. Everything read passes through m_pending, so bytes taken in
// early are kept for the next field. start(), remove() and alive() hold m_mutex for their whole
// run, while readUntil() and shutDown() take no lock and rely on their caller. Once m_reaped is
// set the pid is not waited on again, because the system may reuse it.
extern char** environ;

namespace twinsift::removal {
namespace {

// Writes to the helper's pipe without letting a vanished helper kill us with
// SIGPIPE: the signal is blocked on this thread and a pending one discarded.
bool writeNoSigpipe(int fd, const std::string& data) {
  sigset_t pipeSet, old;
  sigemptyset(&pipeSet);
  sigaddset(&pipeSet, SIGPIPE);
  // Blocking before the first write turns a closed pipe into a plain EPIPE from write().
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
  // The pending signal has to be taken out before the old mask returns, or it would be delivered
  // at that moment. The zero timeout makes this a poll that never waits.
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

// May block: shutDown() waits for the child to exit, with no time limit.
PrivilegedHelper::~PrivilegedHelper() { shutDown(); }

PrivilegedHelper::StartResult PrivilegedHelper::start(const std::string& elevationTool,
                                                      const std::string& helperPath) {
  std::lock_guard lock(m_mutex);
  int in[2], out[2];
  // Close-on-exec keeps the parent's ends out of the child. If the child inherited the write end
  // of its own stdin, closing m_toHelper would never give it end of input.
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
  // The tool's standard error, read when it ends without a greeting. A
  // memory file rather than a pipe: the helper inherits it and may write
  // there later without anyone reading.
  m_toolMessage.clear();
  const int err = ::memfd_create("twinsift-elevation-tool", MFD_CLOEXEC);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // The duplicates made by dup2 do not carry the close-on-exec flag, so just these descriptors
  // survive into the tool.
  posix_spawn_file_actions_adddup2(&fa, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&fa, out[1], STDOUT_FILENO);
  if (err >= 0) posix_spawn_file_actions_adddup2(&fa, err, STDERR_FILENO);
  std::string tool = elevationTool, helper = helperPath;
  char* argv[] = {tool.data(), helper.data(), nullptr};
  pid_t pid = -1;
  // posix_spawn returns the error number itself, which is why rc and not errno goes into m_status.
  int rc = posix_spawn(&pid, tool.c_str(), &fa, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&fa);
  ::close(in[0]);
  ::close(out[1]);
  // The child's ends are closed here by now; a write end left open in this process would keep
  // readUntil() from seeing end of file when the tool exits.
  m_toHelper = in[1];
  m_fromHelper = out[0];
  if (rc != 0) {
    if (err >= 0) ::close(err);
    m_status = rc;
    // There is no child to wait for, so shutDown() just closes the pipes.
    m_reaped = true;
    shutDown();
    return StartResult::SpawnFailed;
  }
  m_pid = pid;
  m_reaped = false;

  std::string line;
  if (!readUntil('\n', line)) {
    shutDown();  // reaps the tool; its exit status tells why, and its words
    if (err >= 0) {
      char buf[4096];
      // The child's writes moved the file offset it shares with this descriptor; pread at 0 reads
      // from the start regardless.
      const ssize_t n = ::pread(err, buf, sizeof buf, 0);
      if (n > 0) m_toolMessage.assign(buf, static_cast<size_t>(n));
      while (!m_toolMessage.empty() && std::isspace(static_cast<unsigned char>(m_toolMessage.back())))
        m_toolMessage.pop_back();
      ::close(err);
    }
    return StartResult::Ended;
  }
  if (err >= 0) ::close(err);
  if (line != helper_protocol::kHello) {
    shutDown();
    // Set after shutDown(), which stores the exit status in the same field.
    m_status = -1;
    return StartResult::BadGreeting;
  }
  return StartResult::Started;
}

// Hands out the text before `end`, drops `end` itself and keeps the rest: with "12\0ab" pending, a
// read up to NUL gives "12" and leaves "ab". On end of file or a read error it returns false and
// leaves `out` as it was.
bool PrivilegedHelper::readUntil(char end, std::string& out) {
  for (;;) {
    auto at = m_pending.find(end);
    if (at != std::string::npos) {
      out = m_pending.substr(0, at);
      m_pending.erase(0, at + 1);
      return true;
    }
    char buf[512];
    ssize_t n = ::read(m_fromHelper, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    m_pending.append(buf, static_cast<size_t>(n));
  }
}

RemovalOutcome PrivilegedHelper::remove(const std::string& path, const ItemIdentity& expected) {
  namespace proto = helper_protocol;
  // Held from request to reply, so that two threads cannot read each other's answers.
  std::lock_guard lock(m_mutex);
  if (m_toHelper < 0) return RemovalOutcome::failed(EPIPE, "the administrator session has ended");
  std::string request;
  proto::appendField(request, proto::kRemove);
  proto::appendField(request, path);
  proto::appendField(request, expected.toText());
  if (!writeNoSigpipe(m_toHelper, request)) return RemovalOutcome::failed(EPIPE, "the administrator session has ended");

  RemovalOutcome r;
  std::string status, err, count;
  // The fields must be read in the order sent: status, error number, reason, count, then that many
  // `stayed` entries.
  if (!readUntil('\0', status) || !readUntil('\0', err) || !readUntil('\0', r.reason) || !readUntil('\0', count))
    return RemovalOutcome::failed(EPIPE, "the administrator session has ended");
  char* end = nullptr;
  const long e = std::strtol(err.c_str(), &end, 10);
  const unsigned long n = std::strtoul(count.c_str(), nullptr, 10);
  // An error field with trailing text such as "13x" is refused, and the count is bounded before
  // the loop below trusts it.
  if (!proto::statusFromWord(status, r.status) || !end || *end || n > RemovalOutcome::kMaxStayed)
    return RemovalOutcome::failed(EPROTO, "the helper's reply was not understood");
  r.error = static_cast<int>(e);
  for (unsigned long i = 0; i < n; ++i) {
    std::string s;
    if (!readUntil('\0', s)) return RemovalOutcome::failed(EPIPE, "the administrator session has ended");
    r.stayed.push_back(std::move(s));
  }
  return r;
}

bool PrivilegedHelper::alive() {
  std::lock_guard lock(m_mutex);
  if (m_pid <= 0 || m_reaped) return false;
  int st = 0;
  pid_t r = ::waitpid(m_pid, &st, WNOHANG);
  // With WNOHANG, 0 means the child exists and has not ended.
  if (r == 0) return true;
  m_reaped = true;
  m_status = exitStatus(st);
  return false;
}

void PrivilegedHelper::shutDown() {
  // Closed before the wait, since the helper ends on end of input and waiting first would hang.
  // The reading end stays open until the child is gone, so its last reply does not hit a closed
  // pipe.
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
