// SPDX-License-Identifier: GPL-3.0-or-later
// Runs f(0) ... f(count - 1) on up to `workers` threads, the caller being one
// of them; returns when every call has returned.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

namespace twinsift::dup {

template <typename F>
void parallelFor(size_t count, unsigned workers, F&& f) {
  std::atomic<size_t> next{0};
  auto body = [&] {
    for (;;) {
      size_t i = next.fetch_add(1, std::memory_order_relaxed);
      if (i >= count) break;
      f(i);
    }
  };
  size_t threads = std::min<size_t>(workers, count);
  std::vector<std::jthread> pool;
  for (size_t t = 1; t < threads; ++t) pool.emplace_back(body);
  body();
}

}  // namespace twinsift::dup
