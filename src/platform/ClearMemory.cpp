// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ClearMemory.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/ChildProcess.h"
#include "platform/SystemLog.h"

namespace twinsift::platform {

namespace {

// Makes this process the OOM killer's first victim. A process may always
// raise its own score; failure (no /proc) changes nothing else.
void volunteerForOomKiller() {
  int fd = ::open("/proc/self/oom_score_adj", O_WRONLY | O_CLOEXEC);
  if (fd < 0) return;
  (void)!::write(fd, "1000", 4);
  ::close(fd);
}

}  // namespace

ClearMemory::ClearMemory(MemorySources sources, std::string executable)
    : m_sources(std::move(sources)), m_executable(std::move(executable)) {}

ClearMemory::~ClearMemory() = default;

bool ClearMemory::reap() {
  if (!isRunFree || task <= 0) return false;
  int status = 0;
  pid_t r = ::waitpid(task, &status, WNOHANG);
  if (r == 0) return true;
  if (r == task) {
    NSLog("Task finished. status = %d", WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
  }
  isRunFree = false;
  task = -1;
  return false;
}

int32_t ClearMemory::getMemoryInfo(_MEMORY_INFO* record) {
  platform::getMemoryInfo(&meminfo, m_sources, &availableMem);
  if (record) *record = meminfo;
  reap();
  return 0;
}

uint64_t ClearMemory::freeingCount(uint64_t memTotal, uint64_t memAvailable) {
  constexpr uint64_t kMinMargin = 256ull << 20;
  constexpr uint64_t kLimit = (4ull << 30) - 1024;
  const uint64_t margin = std::max(kMinMargin, memTotal / 20);
  if (memAvailable <= margin) return 0;
  return std::min(memAvailable - margin, kLimit) & ~uint64_t{1023};
}

int32_t ClearMemory::clearMemory() {
  if (isRunFree) {
    getMemoryInfo(nullptr);
    if (isRunFree) return 1;
  }
  const uint64_t count = freeingCount(meminfo.totalMem, availableMem);
  if (count == 0) {
    NSLog("clean Memory: nothing can be freed without swapping (available %llu of %llu bytes)",
          static_cast<unsigned long long>(availableMem), static_cast<unsigned long long>(meminfo.totalMem));
    return -1;
  }
  int error = 0;
  pid_t pid = spawnChildProcess(m_executable, {"twinsift", "fr", std::to_string(count)}, error);
  if (pid < 0) {
    NSLog("clean Memory: cannot start %s: %s", m_executable.c_str(), std::strerror(error));
    return -1;
  }
  task = pid;
  isRunFree = true;
  return 0;
}

bool ClearMemory::isRuning() { return reap(); }

void ClearMemory::stop() {
  if (reap()) ::kill(task, SIGTERM);
}

std::optional<std::string> ClearMemory::childModeCount(int argc, char** argv) {
  if (argc < 2 || !argv) return std::nullopt;
  for (int i = 1; i + 1 < argc; ++i) {
    if (argv[i] && std::strcmp(argv[i], "fr") == 0 && argv[i + 1]) return std::string(argv[i + 1]);
  }
  return std::nullopt;
}

std::uint32_t ClearMemory::childModeSize(const std::string& count) {
  // strtoll: leading blanks, an optional sign, then digits; clamps on overflow.
  long long value = std::strtoll(count.c_str(), nullptr, 10);
  auto low = static_cast<std::uint32_t>(static_cast<unsigned long long>(value));
  return low & ~std::uint32_t{1023};
}

int ClearMemory::freeMemory(int argc, char** argv) {
  std::optional<std::string> count = childModeCount(argc, argv);
  if (!count) return -1;

  volunteerForOomKiller();
  NSLog("freeMemoy size=%s", count->c_str());
  SystemLog::flush();  // the process ends soon; the line must be out first

  std::uint32_t size = childModeSize(*count);
  if (size == 0) return 0;
  // An anonymous mapping straight from the kernel: its pages are only
  // promised until written, so every byte is written below. explicit_bzero
  // is never elided, although the memory is released right after.
  void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) {
    NSLog("freeMemoy: cannot allocate %u bytes: %s", size, std::strerror(errno));
    SystemLog::flush();
    return 1;
  }
  explicit_bzero(p, size);
  ::munmap(p, size);
  return 0;
}

}  // namespace twinsift::platform
