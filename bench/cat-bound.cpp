// SPDX-License-Identifier: GPL-3.0-or-later
// The disk's bound for a duplicate search: reads exactly the bytes the search
// must read, file by file, as cat does (plain read(2) of 128 KiB, the
// kernel's read-ahead on), on as many threads as the process may run on
// (taskset limits it like the search).
//
//   cat-bound LIST     LIST: records "BYTES<TAB>PATH\0" (bench/dupes writes them)
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: cat-bound LIST\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  struct Item {
    unsigned long long bytes;
    std::string path;
  };
  std::vector<Item> items;
  for (size_t at = 0; at < all.size();) {
    const size_t tab = all.find('\t', at), end = all.find('\0', at);
    if (tab == std::string::npos || end == std::string::npos || tab > end) break;
    items.push_back({std::strtoull(all.c_str() + at, nullptr, 10), all.substr(tab + 1, end - tab - 1)});
    at = end + 1;
  }
  cpu_set_t set;
  unsigned threads = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
  std::atomic<size_t> next{0};
  std::atomic<unsigned long long> total{0};
  auto body = [&] {
    std::vector<char> buf(128 << 10);
    for (size_t i; (i = next.fetch_add(1)) < items.size();) {
      int fd = ::open(items[i].path.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) continue;
      unsigned long long left = items[i].bytes;
      while (left > 0) {
        ssize_t n = ::read(fd, buf.data(), std::min<unsigned long long>(left, buf.size()));
        if (n <= 0) break;
        left -= static_cast<unsigned long long>(n);
        total += static_cast<unsigned long long>(n);
      }
      ::close(fd);
    }
  };
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < threads; ++t) pool.emplace_back(body);
  body();
  for (auto& t : pool) t.join();
  std::printf("%zu files, %llu bytes\n", items.size(), total.load());
  return 0;
}
