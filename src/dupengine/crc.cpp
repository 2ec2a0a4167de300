// SPDX-License-Identifier: GPL-3.0-or-later
#include "dupengine/crc.h"

#include <isa-l/crc64.h>

namespace twinsift::dup {

// Chains CRCs over consecutive buffers: each result is the running value for the next call, so a
// file hashed in chunks gives the same CRC as in one piece.
uint64_t crc::update(uint64_t running, const void* buf, size_t count) {
  if (count == 0) return running;
  return ~crc64_jones_refl(~running, static_cast<const unsigned char*>(buf), count);
}

uint64_t crc::crc64(const void* buf, uint32_t count) {
  if (!buf) return 0;
  return update(kStart, buf, count);
}

uint64_t crc::crc64Buffer(const void* buf, uint32_t count, bool isHead, uint64_t running) {
  if (!buf) return 0;
  return update(isHead ? kStart : running, buf, count);
}

}  // namespace twinsift::dup
