// SPDX-License-Identifier: GPL-3.0-or-later
// The system log: single diagnostic lines under the identifier "Twinsift".
//
// Lines go to the systemd journal when its socket exists, else to syslog(3).
// Writing never blocks the caller on the log: lines are queued and a sink
// thread hands them to the journal. Per-file lines of the engines use
// Priority::Debug so that a scan of many files does not flood the default view.
//
// Tests install a capture hook, which sees every line synchronously on the
// writing thread. TWINSIFT_LOG_STDERR=1 in the environment also copies every
// line to standard error (so tests of child processes can read them).
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace twinsift::platform {

enum class Priority { Error = 3, Warning = 4, Notice = 5, Info = 6, Debug = 7 };

class SystemLog {
 public:
  using Hook = std::function<void(Priority, const std::string&)>;

  // Queues one line; never blocks on the journal.
  static void write(Priority priority, std::string_view line);
  // printf-style convenience: SystemLog::format(Priority::Notice, "freeMemoy size=%s", text).
  [[gnu::format(printf, 2, 3)]] static void format(Priority priority, const char* fmt, ...);

  // Whether lines are received at all: false with neither a journal nor a
  // syslog socket (a container), no capture hook and no copy to standard
  // error. Lines written then are dropped before they are formatted.
  static bool heard();

  // Waits until every queued line has been handed to the journal.
  static void flush();

  // Replaces the capture hook (empty to remove). The hook runs on the writing thread.
  static void setCaptureHook(Hook hook);

  // Tests: queued lines go to the journal socket at `path` from now on ("":
  // the journal's own, when it exists). Flushes first.
  static void useJournalSocketForTesting(const std::string& path);
};

// The platform's plain log call: one line at notice priority.
[[gnu::format(printf, 1, 2)]] void NSLog(const char* fmt, ...);

}  // namespace twinsift::platform
