// SPDX-License-Identifier: GPL-3.0-or-later
// A file reference: the path bytes of an item, as they came from the file
// system. It stands where the design passes the platform's opaque catalog
// reference; an empty path is the all-zero reference that every walk rejects.
#pragma once

#include <string>
#include <utility>

namespace twinsift::removal {

struct FileRef {
  std::string path;  // bytes, not necessarily UTF-8

  FileRef() = default;
  explicit FileRef(std::string p) : path(std::move(p)) {}
  bool isNull() const { return path.empty(); }
  bool operator==(const FileRef&) const = default;
};

}  // namespace twinsift::removal
