// SPDX-License-Identifier: GPL-3.0-or-later
// The content matcher, one reference file at a time: head CRC, whole-file
// CRC and the group of one reference file. The search itself groups through
// ContentGrouper (same groups, parallel reads); the bundle comparison and the
// tests use these methods directly.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dupengine/FileReader.h"
#include "dupengine/fileAttrbItem.h"

namespace twinsift::dup {

class algorithm {
 public:
  static constexpr size_t kChunk = 4u << 20;          // 4 MiB reads
  static constexpr uint64_t kPass = 1ull << 30;       // re-open every 1 GiB
  static constexpr size_t kHead = 1024;               // the head CRC covers the first KiB

  algorithm();
  ~algorithm();
  algorithm(const algorithm&) = delete;
  algorithm& operator=(const algorithm&) = delete;

  // The file's length; 0 (and a log line) if it cannot be opened.
  uint64_t getFileSize(const std::string& path) { return getFileSize(FileLocation::path(path)); }
  uint64_t getFileSize(const FileLocation& at);
  // Computes and stores md5_1k / md5; false (CRC untouched) if the file
  // cannot be opened, is empty (md5 only) or a read fails part-way.
  bool getMD5_1K(fileAttrbItem& item) { return getMD5_1K(FileLocation::path(item.filePathName), item.md5_1k); }
  bool getMD5(fileAttrbItem& item) { return getMD5(FileLocation::path(item.filePathName), item.md5); }
  // The same for the file at `at`, into `crc`.
  bool getMD5_1K(const FileLocation& at, uint64_t& crc);
  bool getMD5(const FileLocation& at, uint64_t& crc);

  // Appends the candidates of the reference's size, in candidate order.
  bool findFileWithSize(const std::vector<FileItemPtr>& candidates, std::vector<FileItemPtr>& out,
                        const FileItemPtr& ref);
  // Forms the group of `ref` among the same-size candidates `same`:
  // matches in order, then `ref`; the members are removed from `same`.
  // A match has equal head and whole-file CRCs and equal bytes.
  bool findFileWithMd5(std::vector<FileItemPtr>& same, std::vector<FileItemPtr>& group, const FileItemPtr& ref);
  bool getDuplicateFile(const FileItemPtr& ref, const std::vector<FileItemPtr>& candidates,
                        std::vector<FileItemPtr>& group);

 private:
  std::unique_ptr<unsigned char[]> m_Buf;  // kChunk bytes: the head and the chunks of a whole-file CRC
};

// True if both files can be read to the end and hold the same bytes.
bool sameContents(const FileLocation& a, const FileLocation& b);
inline bool sameContents(const std::string& a, const std::string& b) {
  return sameContents(FileLocation::path(a), FileLocation::path(b));
}

}  // namespace twinsift::dup
