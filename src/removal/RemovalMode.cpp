// SPDX-License-Identifier: GPL-3.0-or-later
#include "removal/RemovalMode.h"

namespace twinsift::removal {
namespace {

// Translates removal modes to their stored names and back through one table, so both directions
// agree; a mode without a row here would be named "delete".
constexpr struct {
  RemovalMode mode;
  const char* name;
} kNames[] = {
    {RemovalMode::Delete, "delete"},
    {RemovalMode::Trash, "trash"},
    {RemovalMode::HardLink, "link"},
    {RemovalMode::Clone, "clone"},
};

}  // namespace

const char* removalModeName(RemovalMode mode) {
  for (const auto& n : kNames)
    if (n.mode == mode) return n.name;
  return "delete";
}

std::optional<RemovalMode> removalModeNamed(const std::string& name) {
  for (const auto& n : kNames)
    if (name == n.name) return n.mode;
  // The comparison is exact, so "Trash" or an empty name ends here.
  return std::nullopt;
}

}  // namespace twinsift::removal
