// SPDX-License-Identifier: GPL-3.0-or-later
// The application's end of one running twinsift-helper: the child process
// and the two pipes to it. This is the handle that the administrator session
// keeps and that every privileged removal borrows (see OvAuthorization.h).
//
// start() launches `elevationTool helperPath` (pkexec by default) with the
// helper's stdin and stdout on private pipes and its stderr in a memory file,
// and blocks until the helper greets or the tool ends (the password dialog is
// up meanwhile); what the tool wrote there says why it ended. Requests are
// serialised: several worker threads may share one handle. The destructor
// closes the pipes, which ends the helper, and reaps it.
#pragma once

#include <sys/types.h>

#include <mutex>
#include <string>

#include "removal/TreeRemover.h"

namespace twinsift::removal {

class PrivilegedHelper {
 public:
  enum class StartResult {
    Started,        // the helper greeted us
    SpawnFailed,    // the tool could not be started; status() = errno
    Ended,          // the tool ended without a greeting (dismissed, denied); status() = exit status
    BadGreeting,    // something else answered; status() = -1
  };

  PrivilegedHelper() = default;
  ~PrivilegedHelper();
  PrivilegedHelper(const PrivilegedHelper&) = delete;
  PrivilegedHelper& operator=(const PrivilegedHelper&) = delete;

  StartResult start(const std::string& elevationTool, const std::string& helperPath);
  int status() const { return m_status; }
  // What the tool wrote on its standard error when it ended without a
  // greeting (pkexec: why it would not ask or run), at most a few KiB.
  const std::string& toolMessage() const { return m_toolMessage; }

  // Asks the helper to remove `path` (absolute) if it is still `expected`,
  // and answers what it replied (NotRemoved with EPIPE when it is gone, EPROTO
  // when it answered something else).
  RemovalOutcome remove(const std::string& path, const ItemIdentity& expected);

  // Whether the helper process is still running (reaps it when it ended).
  bool alive();

 private:
  void shutDown();
  bool readUntil(char end, std::string& out);

  std::mutex m_mutex;
  pid_t m_pid = -1;
  int m_toHelper = -1;
  int m_fromHelper = -1;
  int m_status = 0;
  bool m_reaped = false;
  std::string m_pending;  // bytes read past the last reply field
  std::string m_toolMessage;
};

}  // namespace twinsift::removal
