// SPDX-License-Identifier: GPL-3.0-or-later
// Freeing memory. This part holds the memory-freeing child mode, which the
// process entry asks first: the status menu starts a short run of our own
// executable with the arguments "fr" and a byte count, and that run makes the
// kernel hand over reclaimable pages by touching a zeroed allocation of that
// size. The memory figures and the starting of such runs live in the same
// class.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace twinsift::platform {

class ClearMemory {
 public:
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
};

}  // namespace twinsift::platform
