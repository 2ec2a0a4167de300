// SPDX-License-Identifier: GPL-3.0-or-later
#include "dupengine/algorithm.h"

#include <algorithm>
#include <cstring>

#include "dupengine/DupLog.h"
#include "dupengine/FileReader.h"
#include "dupengine/ScratchBuffer.h"
#include "dupengine/crc.h"

namespace twinsift::dup {

// Finds the exact copies of one reference file by ever costlier tests: equal size, equal CRC of
// the first KiB, equal CRC of the whole file, then equal bytes. CRCs are kept in the records, so a
// file that meets a second reference is not hashed again. The CRC methods read into one shared
// buffer, so a single object must not compute CRCs on two threads at once.
algorithm::algorithm() : m_Buf(new unsigned char[kChunk]) {}
algorithm::~algorithm() = default;

uint64_t algorithm::getFileSize(const FileLocation& at) {
  FileReader file;
  if (!file.open(at, FileReader::Pattern::Head)) {
    DUP_NOTE("open file failed:%s", at.name);
    return 0;
  }
  return file.sizeAtOpen();
}

bool algorithm::getMD5_1K(const FileLocation& at, uint64_t& crc) {
  FileReader file;
  if (!file.open(at, FileReader::Pattern::Head)) {
    DUP_NOTE("open file:%s failed", at.name);
    return false;
  }
  ssize_t n = file.readFull(m_Buf.get(), kHead);
  if (n < 0) return false;
  // A file shorter than 1 KiB is hashed over the bytes it has; an empty one succeeds with kStart.
  crc = crc::crc64(m_Buf.get(), static_cast<uint32_t>(n));
  return true;
}

bool algorithm::getMD5(const FileLocation& at, uint64_t& crc) {
  if (getFileSize(at) == 0) return false;
  // The head's buffer serves the chunks too: a bundle's many small files
  // would otherwise cost a 4 MiB allocation each.
  unsigned char* chunk = m_Buf.get();
  FileReader file;
  if (!file.open(at, FileReader::Pattern::Whole)) {
    DUP_NOTE("open file :%s failed", at.name);
    return false;
  }
  uint64_t running = crc::kStart;
  uint64_t start = 0;
  bool head = true;
  for (;;) {
    uint64_t pass = 0;
    while (pass < kPass) {
      ssize_t n = file.readFull(chunk, kChunk);
      if (n < 0) return false;
      running = crc::crc64Buffer(chunk, static_cast<uint32_t>(n), head, running);
      head = false;
      // A short read marks the end of the file: 10 MiB arrive as 4, 4 and 2 MiB, and 8 MiB as 4, 4
      // and 0, where the empty read leaves the CRC unchanged.
      if (static_cast<size_t>(n) < kChunk) {
        crc = running;
        return true;
      }
      pass += static_cast<uint64_t>(n);
    }
    // A pass of 1 GiB without reaching the end: start the next one on a fresh descriptor.
    start += pass;
    if (!file.open(at, FileReader::Pattern::Whole)) {
      DUP_NOTE("open file :%s failed", at.name);
      return false;
    }
    // The offset counts from the beginning of the file, so the third pass starts at 2 GiB; the
    // running CRC carries over.
    file.seek(start);
  }
}

bool algorithm::findFileWithSize(const std::vector<FileItemPtr>& candidates, std::vector<FileItemPtr>& out,
                                 const FileItemPtr& ref) {
  for (const auto& c : candidates) {
    if (c->fileSize == ref->fileSize) out.push_back(c);
  }
  return true;
}

bool algorithm::findFileWithMd5(std::vector<FileItemPtr>& same, std::vector<FileItemPtr>& group,
                                const FileItemPtr& ref) {
  if (ref->md5 == 0 && !getMD5(*ref)) return false;
  if (ref->md5_1k == 0 && !getMD5_1K(*ref)) return false;
  for (const auto& x : same) {
    if (x->md5_1k == 0 && !getMD5_1K(*x)) continue;
    if (x->md5_1k != ref->md5_1k) continue;
    if (x->md5 == 0 && !getMD5(*x)) continue;
    if (x->md5 != ref->md5) continue;
    // Equal CRCs do not prove equal files: confirm byte for byte.
    if (!sameContents(ref->filePathName, x->filePathName)) continue;
    group.push_back(x);
  }
  // No match is still a success. The test relies on the group being empty on entry, since earlier
  // members would pass for matches.
  if (group.empty()) return true;
  group.push_back(ref);
  std::erase_if(same, [&](const FileItemPtr& x) { return std::find(group.begin(), group.end(), x) != group.end(); });
  return true;
}

// False for a null reference or when no candidate has its size. True does not promise a copy: the
// group may still be empty.
bool algorithm::getDuplicateFile(const FileItemPtr& ref, const std::vector<FileItemPtr>& candidates,
                                 std::vector<FileItemPtr>& group) {
  if (!ref) return false;
  std::vector<FileItemPtr> same;
  findFileWithSize(candidates, same, ref);
  if (same.empty()) return false;
  return findFileWithMd5(same, group, ref);
}

bool sameContents(const FileLocation& a, const FileLocation& b) {
  constexpr size_t kBuf = 64u << 10;
  FileReader fa, fb;
  if (!fa.open(a, FileReader::Pattern::Whole) || !fb.open(b, FileReader::Pattern::Whole)) return false;
  unsigned char* ba = ScratchBuffer::local().get(2 * kBuf);
  if (!ba) return false;
  unsigned char* bb = ba + kBuf;
  for (;;) {
    // Files of 100 KiB compare 64 KiB, then 36 KiB, then both read 0 and are equal; differing
    // lengths show up as unequal counts.
    ssize_t na = fa.readFull(ba, kBuf);
    ssize_t nb = fb.readFull(bb, kBuf);
    if (na < 0 || nb < 0 || na != nb) return false;
    if (na == 0) return true;
    if (std::memcmp(ba, bb, static_cast<size_t>(na)) != 0) return false;
  }
}

}  // namespace twinsift::dup
