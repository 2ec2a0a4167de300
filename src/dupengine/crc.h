// SPDX-License-Identifier: GPL-3.0-or-later
// CRC-64 with the Jones polynomial (reflected, least significant bit first),
// started from all ones and without a final XOR: over "123456789" it gives
// 0xCAA717168609F281. The work is done by ISA-L's crc64_jones_refl, which
// complements the value on entry and exit; the class methods undo that.
#pragma once

#include <cstddef>
#include <cstdint>

namespace twinsift::dup {

class crc {
 public:
  static constexpr uint64_t kStart = 0xFFFFFFFFFFFFFFFFull;

  // The CRC of one buffer from all ones. nullptr gives 0; a count of 0 gives kStart.
  static uint64_t crc64(const void* buf, uint32_t count);
  // Continues `running` over one more buffer; isHead starts from all ones
  // instead. nullptr gives 0; a count of 0 returns the start value.
  static uint64_t crc64Buffer(const void* buf, uint32_t count, bool isHead, uint64_t running);

  // The same over counts of any size (the engine's readers).
  static uint64_t update(uint64_t running, const void* buf, size_t count);
};

}  // namespace twinsift::dup
