// SPDX-License-Identifier: GPL-3.0-or-later
// What a scan saw of one file system entry, so that a removal can tell that
// the entry in front of it is still that one: the same device and inode (not
// another file put in its place), the same type, size and times (not
// rewritten since).
//
// Header-only: the privileged helper compiles it without the rest of the core.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <string>

namespace twinsift::removal {

struct ItemIdentity {
  bool known = false;  // false: nothing was recorded, nothing can match
  uint64_t dev = 0;
  uint64_t ino = 0;
  uint32_t type = 0;  // S_IFMT bits
  uint64_t size = 0;
  int64_t mtimeNs = 0;
  int64_t ctimeNs = 0;
  // false: only the device, inode and type must still match (a folder whose
  // entries this removal itself has already changed).
  bool checkTimes = true;

  static ItemIdentity of(const struct stat& st) {
    ItemIdentity id;
    id.known = true;
    id.dev = static_cast<uint64_t>(st.st_dev);
    id.ino = static_cast<uint64_t>(st.st_ino);
    id.type = static_cast<uint32_t>(st.st_mode & S_IFMT);
    id.size = static_cast<uint64_t>(st.st_size);
    id.mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    id.ctimeNs = static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return id;
  }

  bool isFolder() const { return type == S_IFDIR; }
  bool sameFile(const ItemIdentity& o) const { return known && o.known && dev == o.dev && ino == o.ino; }

  ItemIdentity withoutTimes() const {
    ItemIdentity id = *this;
    id.checkTimes = false;
    return id;
  }

  // Why `now` is not what was seen, or nullptr when it still is. Folders'
  // sizes are not compared (they follow the folder's entries, not data).
  const char* differenceTo(const ItemIdentity& now) const {
    if (!known) return "nothing was recorded of it";
    if (!now.known) return "it is gone";
    if (dev != now.dev || ino != now.ino || type != now.type) return "another item is in its place";
    if (!checkTimes) return nullptr;
    if (type != S_IFDIR && size != now.size) return "its size changed";
    if (mtimeNs != now.mtimeNs) return "it was modified";
    if (ctimeNs != now.ctimeNs) return "its attributes changed";
    return nullptr;
  }

  // One line of text for the helper's requests: "dev ino type size mtime ctime
  // checkTimes"; "-" when nothing is known.
  std::string toText() const {
    if (!known) return "-";
    char buf[160];
    std::snprintf(buf, sizeof buf, "%" PRIu64 " %" PRIu64 " %" PRIu32 " %" PRIu64 " %" PRId64 " %" PRId64 " %d", dev,
                  ino, type, size, mtimeNs, ctimeNs, checkTimes ? 1 : 0);
    return buf;
  }
  static bool fromText(const std::string& text, ItemIdentity& out) {
    out = ItemIdentity();
    if (text == "-") return true;
    int check = 0, used = 0;
    if (std::sscanf(text.c_str(), "%" SCNu64 " %" SCNu64 " %" SCNu32 " %" SCNu64 " %" SCNd64 " %" SCNd64 " %d%n",
                    &out.dev, &out.ino, &out.type, &out.size, &out.mtimeNs, &out.ctimeNs, &check, &used) != 7 ||
        static_cast<size_t>(used) != text.size())
      return false;
    out.known = true;
    out.checkTimes = check != 0;
    return true;
  }
};

}  // namespace twinsift::removal
