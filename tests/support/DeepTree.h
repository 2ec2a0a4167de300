// SPDX-License-Identifier: GPL-3.0-or-later
// A tree much deeper than PATH_MAX, for the tests and bench/large.
// Header-only and without the rest of the test support, so that the bench's
// corpus maker can build it alone.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace twinsift::test {

// `levels` folders one inside the other below `root` (which must exist):
// level i holds a file "f" of i + 1 bytes (sparse), a side folder "s<i>" with
// a 1-byte file "g", and the next level "d<i>". The names differ per level, so
// the order in which a folder lists its side folder and its next level
// changes from level to level, and a depth-first walk leaves many side
// folders waiting while it goes deeper. Made through descriptors: the paths
// are far longer than PATH_MAX. Returns the bytes of the files; throws
// std::runtime_error when something cannot be made.
inline uint64_t makeDeepTree(const std::string& root, int levels) {
  auto fail = [](const std::string& what) { throw std::runtime_error("cannot make " + what); };
  auto file = [&](int at, const char* name, off_t size) {
    const int fd = ::openat(at, name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const bool made = fd >= 0 && ::ftruncate(fd, size) == 0;
    if (fd >= 0) ::close(fd);
    if (!made) fail(name);
  };
  auto folder = [&](int at, const std::string& name) {
    const int fd = ::mkdirat(at, name.c_str(), 0755) == 0
                       ? ::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                       : -1;
    if (fd < 0) fail(name);
    return fd;
  };
  uint64_t bytes = 0;
  int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) fail(root);
  for (int i = 0; fd >= 0; ++i) {
    try {
      file(fd, "f", i + 1);
      const int side = folder(fd, "s" + std::to_string(i));
      file(side, "g", 1);
      ::close(side);
      bytes += static_cast<uint64_t>(i) + 2;
      const int next = i + 1 < levels ? folder(fd, "d" + std::to_string(i)) : -1;
      ::close(fd);
      fd = next;
    } catch (...) {
      ::close(fd);
      throw;
    }
  }
  return bytes;
}

}  // namespace twinsift::test
