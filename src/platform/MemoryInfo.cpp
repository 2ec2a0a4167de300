// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/MemoryInfo.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>

#include "util/TextFile.h"

namespace twinsift::platform {
namespace {

// "Name:   1234 kB" / "name 1234" lines of one file; nullopt when it cannot be opened.
std::optional<std::map<std::string, uint64_t>> readTable(const std::string& path, int& error) {
  errno = 0;
  const auto text = util::readTextFile(path);
  if (!text) {
    error = errno ? errno : ENOENT;
    return std::nullopt;
  }
  std::map<std::string, uint64_t> values;
  util::forEachLine(*text, [&](std::string_view view) {
    const std::string line(view);
    size_t end = line.find_first_of(": ");
    if (end == std::string::npos || end == 0) return;
    const char* p = line.c_str() + end;
    while (*p == ':' || *p == ' ' || *p == '\t') ++p;
    char* stop = nullptr;
    errno = 0;
    unsigned long long v = std::strtoull(p, &stop, 10);
    if (stop == p || errno == ERANGE) return;
    while (*stop == ' ') ++stop;
    if (std::strncmp(stop, "kB", 2) == 0) v *= 1024;
    values[line.substr(0, end)] = v;
  });
  return values;
}

}  // namespace

int32_t getMemoryInfo(_MEMORY_INFO* record, const MemorySources& sources, uint64_t* availableMem) {
  if (!record) return -1;
  int32_t result = 0;
  long pageSize = ::sysconf(_SC_PAGESIZE);
  const uint64_t page = pageSize > 0 ? static_cast<uint64_t>(pageSize) : 4096;

  int error = 0;
  if (auto mem = readTable(sources.meminfoPath, error)) {
    auto set = [&](uint64_t& field, const char* name) {
      if (auto it = mem->find(name); it != mem->end()) field = it->second;
    };
    set(record->totalMem, "MemTotal");
    set(record->freeMem, "MemFree");
    set(record->activeMem, "Active");
    set(record->inactiveMem, "Inactive");
    // At least one of these two lines must be present before the sum replaces the old value; the
    // other names only add to it when found.
    if (mem->count("Unevictable") || mem->count("SUnreclaim")) {
      uint64_t wired = 0;
      for (const char* name : {"Unevictable", "SUnreclaim", "KernelStack", "PageTables", "SecPageTables"})
        if (auto it = mem->find(name); it != mem->end()) wired += it->second;
      record->wiredMem = wired;
    }
    if (availableMem) set(*availableMem, "MemAvailable");
  } else {
    result = error;
  }

  if (auto vm = readTable(sources.vmstatPath, error)) {
    auto count = [&](const char* name) -> std::optional<uint64_t> {
      auto it = vm->find(name);
      return it == vm->end() ? std::nullopt : std::optional<uint64_t>(it->second);
    };
    // Without pgmajfault the field is left alone, while a missing pswpin counts as 0. With
    // 4096-byte pages, 10 major faults and 5 swap-ins give 15 x 4096 = 61440.
    if (auto majors = count("pgmajfault")) record->pageIn = (*majors + count("pswpin").value_or(0)) * page;
    if (auto outs = count("pswpout")) record->pageOut = *outs * page;
    if (auto faults = count("pgfault")) record->vMem = *faults * page;
  } else {
    result = error;
  }

  record->usedMem = record->totalMem - record->freeMem;
  return result;
}

}  // namespace twinsift::platform
