// SPDX-License-Identifier: GPL-3.0-or-later
// A shared library opened the first time one of its functions is needed.
//
// The volume and removal code calls into libmount, libudev and libplist, but
// a search never does: opened on first use, they are neither mapped nor
// relocated in a process that only searches (twinsift-cli dupes).
#pragma once

#include <initializer_list>
#include <mutex>
#include <utility>
#include <vector>

namespace twinsift::platform {

class SharedLibrary {
 public:
  // `soname`: the name the library is installed under ("libudev.so.1");
  // `functions`: every function the caller takes from it.
  SharedLibrary(const char* soname, std::initializer_list<const char*> functions);
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

  // Opens the library once: true when it has all the functions named above.
  bool available();

  // One of the functions named above (declared as F); nullptr unless available().
  template <typename F>
  F* function(const char* name) {
    return reinterpret_cast<F*>(symbol(name));
  }

 private:
  void* symbol(const char* name);

  const char* m_soname;
  std::vector<std::pair<const char*, void*>> m_functions;
  std::once_flag m_once;
  bool m_available = false;
};

}  // namespace twinsift::platform

// The function `fn` of `library`, with fn's own type: TWINSIFT_LIBRARY_FUNCTION(udev, udev_new)().
#define TWINSIFT_LIBRARY_FUNCTION(library, fn) ((library).function<decltype(fn)>(#fn))
