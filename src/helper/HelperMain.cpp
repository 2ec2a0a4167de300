// SPDX-License-Identifier: GPL-3.0-or-later
// twinsift-helper: removes files with administrator rights for the one
// Twinsift process that started it (through pkexec, which asked for the
// password). See removal/HelperProtocol.h for the conversation.
//
// What it will and will not do:
// - It reads requests only from its standard input and answers only on its
//   standard output, and only when both are pipes whose other ends are held
//   by its parent process, so nobody else can talk to it.
// - It removes absolute paths only, and only while the entry there is still
//   the one the application's scan saw (device, inode, size, times). It never
//   follows a link (not in the folders of the path, not inside a removed
//   tree), never leaves the item's file system, and runs no command or shell.
// - It ends when its standard input ends, that is when the session is closed
//   or the application is gone.
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "removal/HelperProtocol.h"
#include "removal/TreeRemover.h"

namespace {

namespace proto = twinsift::removal::helper_protocol;

bool isPipe(int fd, ino_t& ino) {
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode)) return false;
  ino = st.st_ino;
  return true;
}

// True when the process `pid` holds a descriptor on each of the two pipes.
bool parentHoldsPipes(pid_t pid, ino_t in, ino_t out) {
  std::string dir = "/proc/" + std::to_string(pid) + "/fd";
  DIR* d = ::opendir(dir.c_str());
  if (!d) return false;
  const std::string wantIn = "pipe:[" + std::to_string(in) + "]";
  const std::string wantOut = "pipe:[" + std::to_string(out) + "]";
  bool seenIn = false, seenOut = false;
  while (dirent* e = ::readdir(d)) {
    if (e->d_name[0] == '.') continue;
    char target[64];
    ssize_t n = ::readlinkat(::dirfd(d), e->d_name, target, sizeof target - 1);
    if (n <= 0) continue;
    target[n] = '\0';
    seenIn = seenIn || wantIn == target;
    seenOut = seenOut || wantOut == target;
  }
  ::closedir(d);
  return seenIn && seenOut;
}

// pkexec names the user who asked in PKEXEC_UID: the parent must be that user's.
bool parentIsCaller(pid_t pid) {
  const char* caller = std::getenv("PKEXEC_UID");
  if (!caller || !*caller) return true;
  std::string status = "/proc/" + std::to_string(pid) + "/status";
  FILE* f = std::fopen(status.c_str(), "re");
  if (!f) return false;
  char line[256];
  bool match = false;
  while (std::fgets(line, sizeof line, f)) {
    unsigned long real = 0;
    if (std::sscanf(line, "Uid: %lu", &real) == 1) {
      match = std::to_string(real) == caller;
      break;
    }
  }
  std::fclose(f);
  return match;
}

bool writeAll(const std::string& s) {
  size_t done = 0;
  while (done < s.size()) {
    ssize_t n = ::write(STDOUT_FILENO, s.data() + done, s.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

class Reader {
 public:
  // Reads one NUL-terminated field. false at the end of input. A field longer
  // than the limit is consumed and flagged.
  bool field(std::string& out, bool& tooLong) {
    out.clear();
    tooLong = false;
    for (;;) {
      if (m_pos == m_len) {
        ssize_t n = ::read(STDIN_FILENO, m_buf, sizeof m_buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        m_pos = 0;
        m_len = static_cast<size_t>(n);
      }
      char c = m_buf[m_pos++];
      if (c == '\0') return true;
      if (out.size() < proto::kMaxField) {
        out += c;
      } else {
        tooLong = true;
      }
    }
  }

 private:
  char m_buf[8192];
  size_t m_pos = 0, m_len = 0;
};

std::string reply(const twinsift::removal::RemovalOutcome& r) { return proto::encodeOutcome(r); }

std::string removePath(const std::string& path, const std::string& identity) {
  using twinsift::removal::ItemIdentity;
  using twinsift::removal::RemovalOutcome;
  using twinsift::removal::TreeRemover;
  ItemIdentity expected;
  if (!ItemIdentity::fromText(identity, expected)) return reply(RemovalOutcome::failed(EINVAL, "bad request"));
  RemovalOutcome r = TreeRemover::removeItem(path, expected, {});
  if (r.removed() && TreeRemover::identityAt(path).sameFile(expected))
    r = RemovalOutcome::failed(EEXIST, "it is still there");
  return reply(r);
}

}  // namespace

int main(int argc, char**) {
  // Nothing beyond the two pipes and standard error stays open.
  ::close_range(3, ~0U, 0);
  ::signal(SIGPIPE, SIG_IGN);
  ::umask(077);

  ino_t in = 0, out = 0;
  const pid_t parent = ::getppid();
  if (argc != 1 || !isPipe(STDIN_FILENO, in) || !isPipe(STDOUT_FILENO, out) || parent <= 1 ||
      !parentHoldsPipes(parent, in, out) || !parentIsCaller(parent)) {
    std::fprintf(stderr, "%s: serves only the Twinsift process that starts it\n", proto::kHelperName);
    return 2;
  }
  if (::chdir("/") != 0) return 2;
  if (!writeAll(std::string(proto::kHello) + "\n")) return 1;

  Reader reader;
  std::string verb, path, identity;
  bool verbLong = false, pathLong = false, identityLong = false;
  while (reader.field(verb, verbLong) && reader.field(path, pathLong) && reader.field(identity, identityLong)) {
    using twinsift::removal::RemovalOutcome;
    std::string answer;
    if (verbLong || identityLong || verb != proto::kRemove) {
      answer = reply(RemovalOutcome::failed(EINVAL, "bad request"));
    } else if (pathLong) {
      answer = reply(RemovalOutcome::failed(ENAMETOOLONG));
    } else {
      answer = removePath(path, identity);
    }
    if (!writeAll(answer)) return 1;
  }
  return 0;
}
