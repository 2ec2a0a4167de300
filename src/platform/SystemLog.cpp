// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/SystemLog.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace twinsift::platform {
namespace {

// Takes diagnostic lines from the program's threads and delivers them in the background to the
// journal or syslog. A write first runs the capture hook and the optional copy to standard error
// on the calling thread, then queues the line. The thread behind Sink takes the queue in batches
// and sends them without holding the queue's lock. Two running counts, queued and written, let
// flush() wait for it. Queue, hook and destination each have their own mutex, so a slow
// destination does not hold up writers.
constexpr const char* kIdent = "Twinsift";
constexpr const char* kJournalSocket = "/run/systemd/journal/socket";

// The journal's own datagram protocol, spoken directly: one datagram a line,
// "FIELD=value" lines, a value holding a newline sent as FIELD, newline, its
// length (64 bits, little endian), the bytes, newline. A line too large for a
// datagram goes in a sealed memfd whose descriptor is passed instead. This
// spares a process the journal client library and what it loads.
class Journal {
 public:
  // The socket is not connected; the address goes with each datagram, so a journal that was
  // restarted at the same path is reached again.
  explicit Journal(const char* path) : m_fd(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
    m_to.sun_family = AF_UNIX;
    // One byte is left out of the copy, and as m_to starts zeroed the path stays terminated.
    std::strncpy(m_to.sun_path, path, sizeof m_to.sun_path - 1);
  }
  ~Journal() {
    if (m_fd >= 0) ::close(m_fd);
  }

  void send(int priority, const std::string& line) {
    if (m_fd < 0) return;
    std::string d = "PRIORITY=" + std::to_string(priority) + "\nSYSLOG_IDENTIFIER=" + kIdent + "\n";
    if (line.find('\n') == std::string::npos) {
      d += "MESSAGE=" + line + '\n';
    } else {
      d += "MESSAGE\n";
      // Shifting gives the low byte first on every machine: a line of 300 bytes sends 44, 1 and
      // six zeros.
      for (int i = 0; i < 8; ++i) d += static_cast<char>((static_cast<uint64_t>(line.size()) >> (8 * i)) & 0xff);
      // The closing newline is not part of the length sent before.
      d += line + '\n';
    }
    msghdr msg{};
    iovec iov{d.data(), d.size()};
    msg.msg_name = &m_to;
    msg.msg_namelen = sizeof m_to;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    // Only the two errors that can mean the datagram was too big lead on to the memfd; after
    // another error the line is dropped.
    if (::sendmsg(m_fd, &msg, MSG_NOSIGNAL) >= 0 || (errno != EMSGSIZE && errno != ENOBUFS)) return;
    int mem = ::memfd_create("journal-line", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (mem < 0) return;
    // The bytes must be written before the seals are set, because F_SEAL_WRITE forbids later
    // writes.
    if (::write(mem, d.data(), d.size()) == static_cast<ssize_t>(d.size()) &&
        ::fcntl(mem, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) == 0) {
      // The buffer is read as a cmsghdr, hence the alignment; CMSG_SPACE counts the padding that
      // CMSG_LEN below leaves out.
      alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
      // The message carries no bytes of its own now, just the descriptor; the address set earlier
      // still applies.
      msg.msg_iov = nullptr;
      msg.msg_iovlen = 0;
      msg.msg_control = control;
      msg.msg_controllen = sizeof control;
      cmsghdr* c = CMSG_FIRSTHDR(&msg);
      c->cmsg_level = SOL_SOCKET;
      c->cmsg_type = SCM_RIGHTS;
      c->cmsg_len = CMSG_LEN(sizeof(int));
      // A sent descriptor holds its own reference to the memfd, so ours can be closed right after
      // sending.
      std::memcpy(CMSG_DATA(c), &mem, sizeof(int));
      (void)::sendmsg(m_fd, &msg, MSG_NOSIGNAL);
    }
    ::close(mem);
  }

 private:
  int m_fd;
  sockaddr_un m_to{};
};

std::string vformat(const char* fmt, va_list ap) {
  va_list copy;
  // vsnprintf uses up its argument list, so the first pass works on a copy and ap stays fresh for
  // a second.
  va_copy(copy, ap);
  char small[512];
  int n = std::vsnprintf(small, sizeof small, fmt, copy);
  va_end(copy);
  if (n < 0) return {};
  // The returned length leaves out the terminator: 511 characters fit in the buffer, while 512
  // need a string of 513, trimmed afterwards.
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
      // Counted under the same lock as the insertion, so flush() cannot miss a line already in the
      // queue.
      ++m_queued;
    }
    m_wake.notify_one();
  }

  void flush() {
    std::unique_lock lock(m_mutex);
    // The target is fixed on entry: with 12 queued and 9 written it waits for three more lines,
    // however many are added meanwhile.
    const unsigned long long target = m_queued;
    m_done.wait(lock, [&] { return m_written >= target; });
  }

  void setHook(SystemLog::Hook hook) {
    std::lock_guard lock(m_hookMutex);
    m_hook = std::move(hook);
    m_hooked = static_cast<bool>(m_hook);
  }

  // Whether a line written now reaches anyone: the journal, syslog, the
  // capture hook or standard error.
  bool heard() const {
    return m_stderr || m_hooked.load(std::memory_order_relaxed) || m_delivers.load(std::memory_order_relaxed);
  }

  // The hook runs with its mutex held, so it must not log or replace the hook itself; in return,
  // setHook() waits for a running call to end.
  void callHook(Priority p, const std::string& line) {
    std::lock_guard lock(m_hookMutex);
    if (m_hook) m_hook(p, line);
  }

  bool toStderr() const { return m_stderr; }

 private:
  Sink() {
    const char* e = std::getenv("TWINSIFT_LOG_STDERR");
    // Set before the thread starts and not changed afterwards, so it is read without a lock.
    m_stderr = e && *e && *e != '0';
    useJournal("");
    std::thread([this] { run(); }).detach();
  }

 public:
  void useJournal(const std::string& path) {
    std::lock_guard lock(m_emitMutex);
    m_journal.reset();
    if (!path.empty())
      m_journal = std::make_unique<Journal>(path.c_str());
    else if (access(kJournalSocket, W_OK) == 0)
      m_journal = std::make_unique<Journal>(kJournalSocket);
    // Neither a journal nor a syslog socket (a container): nobody receives
    // the lines, and syslog(3) would retry the socket for every one of them.
    const bool syslog = !m_journal && access("/dev/log", W_OK) == 0;
    if (syslog && !m_syslog) openlog(kIdent, LOG_PID, LOG_USER);
    m_syslog = syslog;
    m_delivers = m_journal || m_syslog;
  }

 private:

  void run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
      m_wake.wait(lock, [&] { return !m_queue.empty(); });
      std::deque<std::pair<Priority, std::string>> batch;
      // Swapping empties the queue in one step and keeps the order of the lines.
      batch.swap(m_queue);
      lock.unlock();
      for (auto& [p, line] : batch) emit(p, line);
      lock.lock();
      // Counted only after sending, so a waiting flush() returns once its lines have been handed
      // over.
      m_written += batch.size();
      m_done.notify_all();
    }
  }

  void emit(Priority p, const std::string& line) {
    std::lock_guard lock(m_emitMutex);
    if (m_journal) {
      // The enumerators have the numbers of the syslog levels, so the value is passed as it is.
      m_journal->send(static_cast<int>(p), line);
    } else if (m_syslog) {
      // The fixed "%s" keeps percent signs in a line from being read as a format.
      syslog(static_cast<int>(p), "%s", line.c_str());
    }
  }

  std::mutex m_mutex;
  std::condition_variable m_wake, m_done;
  std::deque<std::pair<Priority, std::string>> m_queue;
  unsigned long long m_queued = 0, m_written = 0;
  std::mutex m_hookMutex;
  SystemLog::Hook m_hook;
  std::atomic<bool> m_hooked{false}, m_delivers{false};
  bool m_stderr = false;
  std::mutex m_emitMutex;
  std::unique_ptr<Journal> m_journal;
  bool m_syslog = false;
};

}  // namespace

void SystemLog::write(Priority priority, std::string_view line) {
  Sink& sink = Sink::instance();
  if (!sink.heard()) return;
  std::string text(line);
  sink.callHook(priority, text);
  if (sink.toStderr()) {
    std::string copy = text + '\n';
    (void)!::write(STDERR_FILENO, copy.data(), copy.size());
  }
  sink.push(priority, std::move(text));
}

void SystemLog::format(Priority priority, const char* fmt, ...) {
  if (!Sink::instance().heard()) return;  // nobody to read it: not even formatted
  va_list ap;
  va_start(ap, fmt);
  std::string line = vformat(fmt, ap);
  va_end(ap);
  write(priority, line);
}

void SystemLog::flush() { Sink::instance().flush(); }

bool SystemLog::heard() { return Sink::instance().heard(); }

void SystemLog::setCaptureHook(Hook hook) { Sink::instance().setHook(std::move(hook)); }

void SystemLog::useJournalSocketForTesting(const std::string& path) {
  // Lines queued earlier still go to the old destination.
  Sink::instance().flush();
  Sink::instance().useJournal(path);
}

void NSLog(const char* fmt, ...) {
  if (!SystemLog::heard()) return;
  va_list ap;
  va_start(ap, fmt);
  std::string line = vformat(fmt, ap);
  va_end(ap);
  SystemLog::write(Priority::Notice, line);
}

}  // namespace twinsift::platform
