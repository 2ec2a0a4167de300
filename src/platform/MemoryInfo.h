// SPDX-License-Identifier: GPL-3.0-or-later
// The machine's memory figures, from /proc/meminfo and /proc/vmstat.
//
// Mapping of the record's fields (all bytes; the kernel's counters are
// 64-bit and stay so):
//   freeMem      MemFree              inactiveMem  Inactive
//   activeMem    Active               wiredMem     Unevictable + SUnreclaim + KernelStack + PageTables (+ SecPageTables)
//   totalMem     MemTotal             usedMem      totalMem - freeMem
//   pageIn       (pgmajfault + pswpin) x page size
//   pageOut      pswpout x page size  vMem         pgfault x page size
//   swap         never filled
// MemAvailable, the kernel's own estimate of what can be had without
// swapping, has no field in the record: getMemoryInfo() hands it out apart.
#pragma once

#include <cstdint>
#include <string>

namespace twinsift::platform {

struct _MEMORY_INFO {
  uint64_t freeMem = 0;
  uint64_t inactiveMem = 0;
  uint64_t activeMem = 0;
  uint64_t wiredMem = 0;
  uint64_t usedMem = 0;
  uint64_t totalMem = 0;
  uint64_t pageIn = 0;
  uint64_t pageOut = 0;
  uint64_t vMem = 0;
  uint64_t swap = 0;
};

// Where the figures are read; tests point them at fixture files.
struct MemorySources {
  std::string meminfoPath = "/proc/meminfo";
  std::string vmstatPath = "/proc/vmstat";
};

// Fills `record`: -1 for a null record (nothing touched), else 0 or the
// errno of the last file that could not be read. Fields whose lines are
// missing or unreadable keep their values; usedMem is always recomputed.
// `availableMem`, when given, receives MemAvailable (left alone when the
// line is missing).
int32_t getMemoryInfo(_MEMORY_INFO* record, const MemorySources& sources = {}, uint64_t* availableMem = nullptr);

// The text form of a record for display (binary units, covertCleanMemory).
struct cleanMemoryInfo {
  std::string freeMem, inactiveMem, activeMem, wiredMem, usedMem, totalMem;
};

}  // namespace twinsift::platform
