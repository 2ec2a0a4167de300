// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/SharedLibrary.h"

#include <dlfcn.h>

#include <cstring>

namespace twinsift::platform {

SharedLibrary::SharedLibrary(const char* soname, std::initializer_list<const char*> functions) : m_soname(soname) {
  for (const char* name : functions) m_functions.emplace_back(name, nullptr);
}

bool SharedLibrary::available() {
  std::call_once(m_once, [this] {
    void* handle = ::dlopen(m_soname, RTLD_NOW | RTLD_LOCAL);
    if (!handle) return;
    for (auto& [name, address] : m_functions) {
      address = ::dlsym(handle, name);
      if (!address) return;
    }
    m_available = true;  // the library stays open
  });
  return m_available;
}

void* SharedLibrary::symbol(const char* name) {
  if (!available()) return nullptr;
  for (const auto& [known, address] : m_functions) {
    if (std::strcmp(known, name) == 0) return address;
  }
  return nullptr;
}

}  // namespace twinsift::platform
