// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/SystemLog.h"

#include <syslog.h>
#include <systemd/sd-journal.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace twinsift::platform {
namespace {

constexpr const char* kIdent = "Twinsift";

std::string vformat(const char* fmt, va_list ap) {
  va_list copy;
  va_copy(copy, ap);
  char small[512];
  int n = std::vsnprintf(small, sizeof small, fmt, copy);
  va_end(copy);
  if (n < 0) return {};
  if (static_cast<size_t>(n) < sizeof small) return std::string(small, static_cast<size_t>(n));
  std::string out(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(out.data(), out.size(), fmt, ap);
  out.resize(static_cast<size_t>(n));
  return out;
}

// One sink thread per process, started on first use. It is detached and lives
// until exit; flush() lets callers wait for it to catch up.
class Sink {
 public:
  static Sink& instance() {
    static Sink* sink = new Sink;  // never destroyed: lines may be written during exit
    return *sink;
  }

  void push(Priority p, std::string line) {
    {
      std::lock_guard lock(m_mutex);
      m_queue.emplace_back(p, std::move(line));
      ++m_queued;
    }
    m_wake.notify_one();
  }

  void flush() {
    std::unique_lock lock(m_mutex);
    const unsigned long long target = m_queued;
    m_done.wait(lock, [&] { return m_written >= target; });
  }

  void setHook(SystemLog::Hook hook) {
    std::lock_guard lock(m_hookMutex);
    m_hook = std::move(hook);
  }

  void callHook(Priority p, const std::string& line) {
    std::lock_guard lock(m_hookMutex);
    if (m_hook) m_hook(p, line);
  }

  bool toStderr() const { return m_stderr; }

 private:
  Sink() {
    const char* e = std::getenv("TWINSIFT_LOG_STDERR");
    m_stderr = e && *e && *e != '0';
    m_journal = access("/run/systemd/journal/socket", W_OK) == 0;
    // Neither a journal nor a syslog socket (a container): nobody receives
    // the lines, and syslog(3) would retry the socket for every one of them.
    m_syslog = !m_journal && access("/dev/log", W_OK) == 0;
    if (m_syslog) openlog(kIdent, LOG_PID, LOG_USER);
    std::thread([this] { run(); }).detach();
  }

  void run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
      m_wake.wait(lock, [&] { return !m_queue.empty(); });
      std::deque<std::pair<Priority, std::string>> batch;
      batch.swap(m_queue);
      lock.unlock();
      for (auto& [p, line] : batch) emit(p, line);
      lock.lock();
      m_written += batch.size();
      m_done.notify_all();
    }
  }

  void emit(Priority p, const std::string& line) {
    if (m_journal) {
      sd_journal_send("MESSAGE=%s", line.c_str(), "PRIORITY=%d", static_cast<int>(p),
                      "SYSLOG_IDENTIFIER=%s", kIdent, nullptr);
    } else if (m_syslog) {
      syslog(static_cast<int>(p), "%s", line.c_str());
    }
  }

  std::mutex m_mutex;
  std::condition_variable m_wake, m_done;
  std::deque<std::pair<Priority, std::string>> m_queue;
  unsigned long long m_queued = 0, m_written = 0;
  std::mutex m_hookMutex;
  SystemLog::Hook m_hook;
  bool m_stderr = false;
  bool m_journal = false;
  bool m_syslog = false;
};

}  // namespace

void SystemLog::write(Priority priority, std::string_view line) {
  Sink& sink = Sink::instance();
  std::string text(line);
  sink.callHook(priority, text);
  if (sink.toStderr()) {
    std::string copy = text + '\n';
    (void)!::write(STDERR_FILENO, copy.data(), copy.size());
  }
  sink.push(priority, std::move(text));
}

void SystemLog::format(Priority priority, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string line = vformat(fmt, ap);
  va_end(ap);
  write(priority, line);
}

void SystemLog::flush() { Sink::instance().flush(); }

void SystemLog::setCaptureHook(Hook hook) { Sink::instance().setHook(std::move(hook)); }

void NSLog(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string line = vformat(fmt, ap);
  va_end(ap);
  SystemLog::write(Priority::Notice, line);
}

}  // namespace twinsift::platform
