// SPDX-License-Identifier: GPL-3.0-or-later
// One running application per user, and the way a second start reaches it.
//
// Starting the program while it runs means "show me the main window": the
// second process tells the running one so over a local socket, then ends.
// Who is running is decided by an exclusive flock(2) on a lock file in the
// user's runtime folder, which the kernel drops when the holder dies, so a
// crashed instance never blocks the next start. The holder removes a socket
// file left by a crash and binds a fresh one next to the lock.
//
//   $XDG_RUNTIME_DIR/twinsift.lock     held for the life of the instance
//   $XDG_RUNTIME_DIR/twinsift.socket   the running instance listens here
//
// Without XDG_RUNTIME_DIR the folder is /tmp/runtime-<user> (the one Qt
// uses too), created private. A folder that is not ours or is open to
// others is refused: the application then runs without this channel.
//
// The protocol is one line each way: the client sends kReopenRequest, the
// instance answers kReopenReply once its main window has been asked to
// show. The instance accepts connections only from processes of its own
// user (checked with SO_PEERCRED on each connection, ReopenServer.h).
#pragma once

#include <chrono>
#include <string>

namespace twinsift::platform {

class SingleInstance {
 public:
  enum class Role {
    Primary,    // we hold the lock and listen (listeningSocket())
    Secondary,  // another instance holds the lock: call requestReopen()
    Unavailable // no usable runtime folder or socket: run alone, without the channel
  };

  static constexpr const char* kReopenRequest = "reopen\n";
  static constexpr const char* kReopenReply = "ok\n";

  // Decides the role at once. `runtimeDir` empty: runtimeDirectory().
  explicit SingleInstance(std::string runtimeDir = {});
  ~SingleInstance();  // releases the lock; the listening socket is the server's
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  Role role() const { return m_role; }
  const std::string& socketPath() const { return m_socketPath; }
  // Primary: the bound, listening socket (close-on-exec). The caller takes
  // it over (ReopenServer::listen); -1 once taken or in the other roles.
  int takeListeningSocket();

  // Secondary: asks the running instance to show its main window. Waits
  // for it to come up if it is still starting (it holds the lock before it
  // listens). True when it answered within the time-out; false at once
  // when the instance has ended meanwhile (then start anew).
  bool requestReopen(std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

  // $XDG_RUNTIME_DIR when it is set, absolute and a folder of ours; else
  // /tmp/runtime-<user>, created with mode 0700. Empty when neither is
  // usable (not ours, open to others, not a folder).
  static std::string runtimeDirectory();

 private:
  Role m_role = Role::Unavailable;
  bool lockIsHeld() const;

  std::string m_socketPath;
  std::string m_lockPath;
  int m_lockFd = -1;
  int m_listenFd = -1;
};

}  // namespace twinsift::platform
