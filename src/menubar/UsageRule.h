// SPDX-License-Identifier: GPL-3.0-or-later
// Which usage image a volume or the memory gets: the used percent, rounded
// up, and whether the free percent, rounded down, has fallen to the alarm
// threshold ("SpaceAlarm", "MemoryAlarm": a fraction).
#pragma once

#include <cstdint>
#include <optional>

namespace twinsift::menubar {

struct UsageLevel {
  int used = 0;         // percent of the total in use, rounded up, 0-100
  int freePercent = 0;  // percent free, rounded down
  bool warning = false;
};

// nullopt without a total, or when more is free than there is.
inline std::optional<UsageLevel> usageLevel(uint64_t total, uint64_t free, double alarmFraction) {
  if (total == 0 || free > total) return std::nullopt;
  const uint64_t used = total - free;
  // Percentages without overflow: a total near 2^64 times 100 does not fit.
  auto percent = [total](uint64_t part, bool roundUp) {
    const unsigned __int128 scaled = static_cast<unsigned __int128>(part) * 100;
    uint64_t q = static_cast<uint64_t>(scaled / total);
    if (roundUp && scaled % total) ++q;
    return static_cast<int>(q);
  };
  UsageLevel level;
  level.used = percent(used, true);
  level.freePercent = percent(free, false);
  level.warning = alarmFraction * 100.0 >= level.freePercent;
  return level;
}

}  // namespace twinsift::menubar
