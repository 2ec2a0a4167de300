// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ClearMemory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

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
