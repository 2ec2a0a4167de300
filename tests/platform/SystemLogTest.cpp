// SPDX-License-Identifier: GPL-3.0-or-later
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "support/TestSupport.h"

using namespace twinsift::platform;

// Tests the system log from two ends: a capture that sees the formatted lines, and a datagram
// socket bound in place of the journal's. Two helpers serve the journal side, one receiving a
// datagram or the contents of a descriptor sent instead, the other splitting the bytes into
// fields. In both tests the lines are written, then flushed, and looked at only after that.
TEST(SystemLog, CaptureSeesFormattedLinesAndFlushReturns) {
  twinsift::test::LogCapture capture;
  SystemLog::format(Priority::Debug, "[qyx]fun:%s line:%dfile:%s filesize:%llu", "walk", 12, "/tmp/a", 5ULL);
  NSLog("freeMemoy size=%s", "4096");
  for (int i = 0; i < 10000; ++i) SystemLog::write(Priority::Debug, "many");
  SystemLog::flush();
  EXPECT_TRUE(capture.contains("[qyx]fun:walk line:12file:/tmp/a filesize:5"));
  EXPECT_TRUE(capture.contains("freeMemoy size=4096"));
  // Two formatted lines and 10000 equal ones: repeats are neither merged nor dropped.
  EXPECT_EQ(capture.lines().size(), 10002u);
}

namespace {

// One datagram as the journal reads it: FIELD=value lines, or FIELD, newline,
// a 64-bit little-endian length, the bytes, newline.
std::map<std::string, std::string> journalFields(const std::string& d) {
  std::map<std::string, std::string> fields;
  for (size_t at = 0; at < d.size();) {
    const size_t nl = d.find('\n', at);
    const std::string line = d.substr(at, nl - at);
    const size_t eq = line.find('=');
    if (eq != std::string::npos) {
      fields[line.substr(0, eq)] = line.substr(eq + 1);
      at = nl + 1;
      continue;
    }
    uint64_t length = 0;
    // The cast to unsigned char keeps a length byte of 0x80 or more from being sign-extended over
    // the higher bytes.
    for (int i = 0; i < 8; ++i) length |= uint64_t{static_cast<unsigned char>(d[nl + 1 + i])} << (8 * i);
    // The value follows the newline and eight length bytes and may hold newlines itself. For
    // MESSAGE with "two\nlines", counted from the field's start, the newline is at 7, the nine
    // value bytes start at 16, the closing newline is at 25 and the next field at 26.
    fields[line] = d.substr(nl + 9, length);
    EXPECT_EQ(d[nl + 9 + length], '\n');
    at = nl + 10 + length;
  }
  return fields;
}

// The next datagram on `fd`, or the contents of the descriptor it carries.
std::string receive(int fd) {
  std::string buf(1 << 20, '\0');
  iovec iov{buf.data(), buf.size()};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
  msghdr msg{};
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  const ssize_t n = ::recvmsg(fd, &msg, 0);
  if (n < 0) return "(nothing)";
  // A message too large for a datagram arrives as a descriptor in the control data.
  if (cmsghdr* c = CMSG_FIRSTHDR(&msg); c && c->cmsg_type == SCM_RIGHTS) {
    int mem;
    std::memcpy(&mem, CMSG_DATA(c), sizeof mem);
    // The write seal guarantees that the contents cannot change while they are read.
    EXPECT_EQ(::fcntl(mem, F_GET_SEALS) & F_SEAL_WRITE, F_SEAL_WRITE);
    std::string out;
    char chunk[65536];
    // The descriptor shares its file offset with the sender's, which may stand at the end after
    // writing, so each read names its own position.
    for (ssize_t got; (got = ::pread(mem, chunk, sizeof chunk, static_cast<off_t>(out.size()))) > 0;)
      out.append(chunk, static_cast<size_t>(got));
    ::close(mem);
    return out;
  }
  return buf.substr(0, static_cast<size_t>(n));
}

}  // namespace

TEST(SystemLog, LinesReachTheJournalInItsOwnProtocol) {
  twinsift::test::TempDir dir;
  const std::string path = dir / "journal.socket";
  const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // Bounds the wait in recvmsg to ten seconds, so a lost datagram cannot hang the test.
  timeval wait{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);

  SystemLog::useJournalSocketForTesting(path);
  const std::string large(600000, 'x');  // more than one datagram holds
  SystemLog::write(Priority::Notice, "one line");
  SystemLog::write(Priority::Warning, "two\nlines");
  SystemLog::write(Priority::Debug, large);
  SystemLog::flush();
  SystemLog::useJournalSocketForTesting("");

  // The numbers are the syslog levels for notice, warning and debug; a Unix datagram socket keeps
  // the order of sending.
  const std::vector<std::pair<std::string, std::string>> want = {
      {"5", "one line"}, {"4", "two\nlines"}, {"7", large}};
  for (const auto& [priority, message] : want) {
    auto fields = journalFields(receive(fd));
    EXPECT_EQ(fields["PRIORITY"], priority);
    EXPECT_EQ(fields["SYSLOG_IDENTIFIER"], "Twinsift");
    EXPECT_EQ(fields["MESSAGE"].size(), message.size());
    EXPECT_TRUE(fields["MESSAGE"] == message);
  }
  ::close(fd);
}
