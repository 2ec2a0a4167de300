// SPDX-License-Identifier: GPL-3.0-or-later
// A read buffer per thread, mapped straight from the kernel.
//
// Read buffers of 64 KiB and more would otherwise stay in every worker
// thread's malloc arena after use and add up across the pool; a mapping is
// returned whole when its thread ends.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdlib>

namespace twinsift::dup {

class ScratchBuffer {
 public:
  ~ScratchBuffer() { release(); }
  // At least `size` bytes, valid until the next call on this thread.
  unsigned char* get(size_t size) {
    if (size > m_size) {
      release();
      size_t rounded = (size + 65535) / 65536 * 65536;
      void* p = ::mmap(nullptr, rounded, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (p == MAP_FAILED) return nullptr;
      m_data = static_cast<unsigned char*>(p);
      m_size = rounded;
    }
    return m_data;
  }
  // Lets this thread's malloc arena grow by 16 MiB at once, the first time
  // on each thread. A thread's arena otherwise grows a page at a time, each
  // step a call that takes the process's memory-map lock for writing, and
  // threads that all allocate wait on each other's. Freed, the space stays
  // the arena's. (Only where malloc serves such a block from the arena,
  // which the command-line tool arranges; elsewhere a map and an unmap.)
  static void reserveArena() {
    thread_local bool reserved = false;
    if (reserved) return;
    reserved = true;
    void* block = std::malloc(16u << 20);
    asm volatile("" : : "r"(block) : "memory");  // not to be left out as unused
    std::free(block);
  }
  // This thread's buffer.
  static ScratchBuffer& local() {
    thread_local ScratchBuffer buffer;
    return buffer;
  }

 private:
  void release() {
    if (m_data) ::munmap(m_data, m_size);
    m_data = nullptr;
    m_size = 0;
  }
  unsigned char* m_data = nullptr;
  size_t m_size = 0;
};

}  // namespace twinsift::dup
