// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/MountTable.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

namespace twinsift::platform {
namespace {

// Turns the text of a mount table into entries. readMountTable collects the whole file,
// parseMountInfo cuts it into lines, and parseMountInfoLine splits a line into fields, checks its
// numbers and undoes the octal escapes in the path, type and source fields. A malformed line is
// dropped without affecting the others, and a failed read leaves the caller's vector alone.
bool isOctal(char c) { return c >= '0' && c <= '7'; }

// Splits on single spaces (the kernel never writes runs of them: spaces inside
// fields are escaped).
std::vector<std::string_view> splitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  while (start <= line.size()) {
    size_t end = line.find(' ', start);
    if (end == std::string_view::npos) end = line.size();
    // Empty pieces are dropped, so a doubled or trailing space adds no field.
    if (end > start) fields.push_back(line.substr(start, end - start));
    start = end + 1;
  }
  return fields;
}

// Succeeds only when the whole text is a number in T's range: "12a" fails although its first two
// digits parse, and so does an empty text.
template <typename T>
bool parseNumber(std::string_view s, T& out) {
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size();
}

}  // namespace

std::string unescapeMountField(std::string_view field) {
  std::string out;
  out.reserve(field.size());
  for (size_t i = 0; i < field.size(); ++i) {
    // All three digits must lie inside the field; a backslash too near its end is copied as it is.
    if (field[i] == '\\' && i + 3 < field.size() && isOctal(field[i + 1]) && isOctal(field[i + 2]) &&
        isOctal(field[i + 3])) {
      // Each digit gives three bits: \040 is 0, 4 << 3 and 0, together 32, a space.
      out.push_back(static_cast<char>(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) |
                                      (field[i + 3] - '0')));
      i += 3;
    } else {
      out.push_back(field[i]);
    }
  }
  return out;
}

std::optional<MountEntry> parseMountInfoLine(std::string_view line) {
  // Splitting comes before unescaping, because an unescaped space inside a path would cut that
  // path in two.
  auto f = splitFields(line);
  // Six fixed fields, the separator, then type, source and super options.
  if (f.size() < 10) return std::nullopt;
  // The number of optional fields varies, so the separator has to be searched for; with none of
  // them it sits at index 6.
  size_t sep = 6;
  while (sep < f.size() && f[sep] != "-") ++sep;
  if (sep + 2 >= f.size()) return std::nullopt;  // no separator, or nothing after it
  MountEntry e;
  if (!parseNumber(f[0], e.mountId) || !parseNumber(f[1], e.parentId)) return std::nullopt;
  auto colon = f[2].find(':');
  // "8:17" gives major 8 and minor 17.
  if (colon == std::string_view::npos || !parseNumber(f[2].substr(0, colon), e.major) ||
      !parseNumber(f[2].substr(colon + 1), e.minor))
    return std::nullopt;
  e.root = unescapeMountField(f[3]);
  e.mountPoint = unescapeMountField(f[4]);
  e.options = std::string(f[5]);
  for (size_t i = 6; i < sep; ++i) e.optionalFields.emplace_back(f[i]);
  e.fsType = unescapeMountField(f[sep + 1]);
  e.source = unescapeMountField(f[sep + 2]);
  if (sep + 3 < f.size()) e.superOptions = std::string(f[sep + 3]);
  return e;
}

std::vector<MountEntry> parseMountInfo(std::string_view text) {
  std::vector<MountEntry> table;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // The last line counts even without a newline.
    if (end == std::string_view::npos) end = text.size();
    if (auto e = parseMountInfoLine(text.substr(start, end - start))) table.push_back(std::move(*e));
    start = end + 1;
  }
  return table;
}

bool readMountTable(std::vector<MountEntry>& out, int fd) {
  // The watcher reads one descriptor repeatedly; without the rewind, a second read would start
  // where the first one ended.
  if (lseek(fd, 0, SEEK_SET) < 0) return false;
  std::string text;
  char buf[16384];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) break;
    text.append(buf, static_cast<size_t>(n));
  }
  out = parseMountInfo(text);
  return true;
}

bool readMountTable(std::vector<MountEntry>& out, const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = readMountTable(out, fd);
  ::close(fd);
  return ok;
}

}  // namespace twinsift::platform
