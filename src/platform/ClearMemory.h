// SPDX-License-Identifier: GPL-3.0-or-later
// Freeing memory. The status menu starts a short run of our own executable
// with the arguments "fr" and a byte count (the child mode, which the process
// entry asks first); that run makes the kernel hand over reclaimable pages by
// touching a zeroed allocation of that size. On Linux those pages are mostly
// clean page cache: freeing drops caches, and MemAvailable hardly moves.
//
// There is no purge tool on Linux, and a program found under that name is
// never run. The count is what the kernel can give without swapping or
// killing anyone: MemAvailable less a margin (freeingCount()).
//
// One object runs at most one child at a time. Nothing waits for it:
// getMemoryInfo() notices that it ended. Main thread only.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/MemoryInfo.h"

namespace twinsift::platform {

class ClearMemory {
 public:
  // `executable`: the program started in the child mode (our own, also after
  // the file on disk was replaced).
  explicit ClearMemory(MemorySources sources = {}, std::string executable = "/proc/self/exe");
  // A child still running is left to finish on its own.
  ~ClearMemory();
  ClearMemory(const ClearMemory&) = delete;
  ClearMemory& operator=(const ClearMemory&) = delete;

  // Reads the figures into meminfo (and availableMem) and copies them into
  // `record` when given; always 0. Notices a child that has ended: logs
  // "Task finished. status = %d" and clears isRunFree.
  int32_t getMemoryInfo(_MEMORY_INFO* record);
  // Starts a child for freeingCount() of the last reading: 0 when one was
  // started, 1 when one still runs (nothing started), -1 when nothing was
  // started (nothing to free, or the child could not be started; logged).
  int32_t clearMemory();
  bool isRuning();
  // Asks a running child to end (SIGTERM); getMemoryInfo() notices it.
  void stop();

  // The bytes a child may touch: MemAvailable less max(256 MiB, 5 % of
  // MemTotal), below 4 GiB (the child mode keeps only the low 32 bits of its
  // count), a multiple of 1024; 0 when nothing can be had.
  static uint64_t freeingCount(uint64_t memTotal, uint64_t memAvailable);

  _MEMORY_INFO meminfo{};
  uint64_t availableMem = 0;  // MemAvailable of the last reading
  pid_t task = -1;            // the child last started, until it is reaped
  bool isRunFree = false;     // a child was started and not yet seen to end

  // The child mode. Returns -1 when the arguments do not ask for it (the
  // application then starts); otherwise the process's exit status: 0 when the
  // allocation was zeroed and released, 1 when it could not be made.
  //
  // The count is the argument after the first "fr" that has one (argv[0], the
  // program path, is never examined). Before allocating, the process makes
  // itself the first choice of the OOM killer, so that a count larger than
  // what the kernel can reclaim kills this child and no bystander.
  static int freeMemory(int argc, char** argv);

  // The count text of the child mode, or nullopt when the arguments do not
  // ask for it.
  static std::optional<std::string> childModeCount(int argc, char** argv);
  // The number of bytes the child mode touches for a count text: the text's
  // leading signed decimal (no digits: 0, out of range: clamped), its low 32
  // bits, rounded down to a multiple of 1024.
  static std::uint32_t childModeSize(const std::string& count);

 private:
  // Reaps the child if it has ended; true while it runs.
  bool reap();

  MemorySources m_sources;
  std::string m_executable;
};

}  // namespace twinsift::platform
