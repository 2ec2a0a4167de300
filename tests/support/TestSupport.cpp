// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/TestSupport.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

// Gives tests temporary folders, small file helpers, child processes with captured output, and a
// record of log lines. A TempDir owns a fresh folder and hands it to removeTree when it ends.
// Child processes go through spawn, which adds to the inherited environment; run is runPaused
// without a marker, and runPaused can hold back the child's input until some text appears in its
// output. LogCapture collects lines from the time it is built until it is destroyed, through a
// hook that points back at the object.
extern char** environ;

namespace twinsift::test {

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset. mkdtemp then replaces the six X in place, which is why it
  // gets the string's own buffer.
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/twinsift-test-XXXXXX";
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  m_path = tmpl;
}

TempDir::~TempDir() { removeTree(m_path); }

std::string TempDir::write(const std::string& relative, const std::string& contents) const {
  std::string full = m_path + "/" + relative;
  auto slash = full.rfind('/');
  // Parent folders are made on demand and their errors are not reported here; a folder that could
  // not be made shows up as the failed write below.
  makeDirs(full.substr(0, slash));
  std::ofstream out(full, std::ios::binary | std::ios::trunc);
  out << contents;
  if (!out) throw std::runtime_error("cannot write " + full);
  return full;
}

std::string TempDir::mkdir(const std::string& relative) const {
  std::string full = m_path + "/" + relative;
  makeDirs(full);
  return full;
}

void makeDirs(const std::string& path) {
  // Makes each prefix in turn: for "/tmp/x/a" these are "/tmp", "/tmp/x" and, once no slash is
  // left, the whole path. The search starts at 1 to skip the root slash. Results are ignored
  // because existing prefixes fail as a matter of course.
  for (size_t pos = path.find('/', 1); ; pos = path.find('/', pos + 1)) {
    ::mkdir(path.substr(0, pos).c_str(), 0755);
    if (pos == std::string::npos) break;
  }
}

void removeTree(const std::string& path) {
  if (path.empty()) return;
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return;
  // The type comes from lstat, so a link to a folder is unlinked itself and its target is left
  // alone.
  if (!S_ISDIR(st.st_mode)) {
    ::unlink(path.c_str());
    return;
  }
  // Depth first with one descriptor at a time, back up through "..", so that
  // neither depth nor PATH_MAX matters; search and read rights are added to
  // folders on the way.
  ::chmod(path.c_str(), 0700);
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  std::vector<std::string> names;  // the folders from `path` down to fd's
  while (fd >= 0) {
    std::string sub;
    // fdopendir takes over the descriptor it is given and closedir closes it, so it gets a
    // duplicate and fd stays usable for the calls relative to it.
    if (DIR* dir = ::fdopendir(::dup(fd))) {
      while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) {
          sub = name;
          break;
        }
        ::unlinkat(fd, name.c_str(), 0);
      }
      ::closedir(dir);
    }
    if (!sub.empty()) {
      ::fchmodat(fd, sub.c_str(), 0700, 0);
      // O_NOFOLLOW keeps the walk from entering a link that took the folder's place after the
      // check.
      const int next = ::openat(fd, sub.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (next >= 0) {
        ::close(fd);
        fd = next;
        names.push_back(sub);
        continue;
      }
      if (::unlinkat(fd, sub.c_str(), AT_REMOVEDIR) != 0) break;  // cannot enter it: give up
    }
    // No names left means fd is the top folder, now emptied; the rmdir at the end removes it by
    // its path.
    if (names.empty()) break;
    // Opening ".." afresh also starts the listing from the beginning, so the parent's remaining
    // entries are found on the next pass.
    const int up = ::openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(fd);
    fd = up;
    if (fd >= 0 && ::unlinkat(fd, names.back().c_str(), AT_REMOVEDIR) != 0) break;  // would loop
    names.pop_back();
  }
  if (fd >= 0) ::close(fd);
  ::rmdir(path.c_str());
}

// A file that cannot be opened gives an empty string, the same as an empty file; use exists to
// tell them apart.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool exists(const std::string& path) {
  struct stat st;
  // lstat does not follow links, so a dangling link counts as existing.
  return ::lstat(path.c_str(), &st) == 0;
}

// Returns 0 or an error number, as posix_spawnp does, which also searches PATH for the program.
// argv must hold at least the program's name.
int spawn(pid_t* pid, const std::vector<std::string>& argv, const std::vector<std::string>& env,
          const posix_spawn_file_actions_t* actions) {
  std::vector<std::string> envStore;
  for (char** e = environ; *e; ++e) envStore.emplace_back(*e);
  envStore.insert(envStore.end(), env.begin(), env.end());
  std::vector<char*> envp, args;
  // Pointers are taken only once envStore has its final size, since growing it would move the
  // strings they point into.
  for (auto& e : envStore) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> argStore = argv;
  for (auto& a : argStore) args.push_back(a.data());
  args.push_back(nullptr);
  return posix_spawnp(pid, args[0], actions, nullptr, args.data(), envp.data());
}

ProcessResult run(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                  const std::string& stdinText) {
  return runPaused(argv, env, {}, {}, stdinText);
}

ProcessResult runPaused(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                        const std::string& marker, const std::function<void()>& atMarker,
                        const std::string& stdinText) {
  ProcessResult result;
  int inPipe[2], outPipe[2], errPipe[2];
  // Close-on-exec keeps the pipe ends themselves out of the child; the copies that dup2 makes on
  // 0, 1 and 2 lose the flag and survive. If a pipe cannot be made, the default result is
  // returned.
  if (pipe2(inPipe, O_CLOEXEC) || pipe2(outPipe, O_CLOEXEC) || pipe2(errPipe, O_CLOEXEC)) return result;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, inPipe[0], 0);
  posix_spawn_file_actions_adddup2(&fa, outPipe[1], 1);
  posix_spawn_file_actions_adddup2(&fa, errPipe[1], 2);

  pid_t pid = -1;
  int rc = spawn(&pid, argv, env, &fa);
  // After the spawn the parent closes the child's ends: while it held the write ends itself,
  // reading would never reach the end of the output.
  posix_spawn_file_actions_destroy(&fa);
  ::close(inPipe[0]);
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  if (rc != 0) {
    ::close(inPipe[1]);
    ::close(outPipe[0]);
    ::close(errPipe[0]);
    result.err = std::string("spawn failed: ") + std::strerror(rc);
    return result;
  }
  auto feed = [&] {
    if (!stdinText.empty()) (void)!::write(inPipe[1], stdinText.data(), stdinText.size());
    ::close(inPipe[1]);
  };
  bool fed = marker.empty();
  if (fed) feed();

  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  int open = 2;
  char buf[65536];
  while (open > 0) {
    // The marker is looked for in all output so far, so it is found even when split over two
    // reads, such as "rea" and "dy". This happens before poll, because a child waiting for its
    // input may print nothing more.
    if (!fed && result.out.find(marker) != std::string::npos) {
      if (atMarker) atMarker();
      feed();
      fed = true;
    }
    if (::poll(fds, 2, -1) < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; ++i) {
      // A closed pipe is often reported as POLLHUP without POLLIN; the read then returns 0, and
      // that is what ends this stream.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        (i == 0 ? result.out : result.err).append(buf, static_cast<size_t>(n));
      } else {
        ::close(fds[i].fd);
        // poll ignores negative descriptors, so the other pipe can go on alone until the count of
        // open ones is 0.
        fds[i].fd = -1;
        --open;
      }
    }
  }
  if (!fed) ::close(inPipe[1]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // An exit with code 3 gives 3; a child ended by a signal gives -1.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::string cliPath() { return std::string(TWINSIFT_BINARY_DIR) + "/twinsift-cli"; }
std::string appPath() { return std::string(TWINSIFT_BINARY_DIR) + "/twinsift"; }

bool isRoot() { return ::geteuid() == 0; }

// A prefix for an argument list. The closing "--" ends setpriv's own options, so those of the
// command appended after it are left to that command.
std::vector<std::string> asNobody() {
  return {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
}

// mkdtemp makes folders that only their owner can enter, so a program another user is to run is
// copied into one opened to 0755. Copies are kept by file name: a second path with the same last
// part gets the first one's copy.
std::string reachableCopy(const std::string& path) {
  static std::mutex mutex;
  static TempDir* dir = nullptr;
  // Held over both the check and the copying, so that two threads cannot make the folder or the
  // same copy twice.
  std::lock_guard lock(mutex);
  if (!dir) {
    dir = new TempDir;  // removed with the process's other temp folders at exit
    ::chmod(dir->path().c_str(), 0755);
    std::atexit([] { delete dir; });
  }
  const std::string copy = *dir / path.substr(path.rfind('/') + 1);
  if (!exists(copy)) {
    // write expects a path relative to the folder; the + 1 drops the slash after the folder's own
    // path.
    dir->write(copy.substr(dir->path().size() + 1), readFile(path));
    ::chmod(copy.c_str(), 0755);
  }
  return copy;
}

LogCapture::LogCapture() {
  // The hook holds a pointer to this object, so the destructor has to clear it before the lines go
  // away. The lock is needed because lines may be logged from other threads than the one reading
  // them.
  platform::SystemLog::setCaptureHook([this](platform::Priority, const std::string& line) {
    std::lock_guard lock(m_mutex);
    m_lines.push_back(line);
  });
}

LogCapture::~LogCapture() { platform::SystemLog::setCaptureHook({}); }

// Returns a copy made under the lock, so the caller can go through it while more lines arrive.
std::vector<std::string> LogCapture::lines() const {
  std::lock_guard lock(m_mutex);
  return m_lines;
}

// The fragment has to lie within a single line; text spread over two logged lines is not found.
bool LogCapture::contains(const std::string& fragment) const {
  std::lock_guard lock(m_mutex);
  for (const auto& l : m_lines)
    if (l.find(fragment) != std::string::npos) return true;
  return false;
}

}  // namespace twinsift::test
