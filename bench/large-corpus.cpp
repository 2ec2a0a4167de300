// SPDX-License-Identifier: GPL-3.0-or-later
// Makes the deterministic corpora of bench/large.
//   large-corpus DIR [TOP]
// TOP folders, each with 40 folders of 50 folders of 50 files (sparse,
// 0-64 KiB), plus a few links. With TOP = 10: 1,000,000 files in 20,410
// folders.
//   large-corpus --deep DIR LEVELS
// LEVELS folders one inside the other (tests/support/DeepTree.h).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "../tests/support/DeepTree.h"

// The deep mode is handed to makeDeepTree() and ends there; the wide mode starts one thread for
// each top folder and joins them all. A thread writes only below its own top folder and draws file
// sizes from its own generator. The threads share nothing but the root path, which they only read,
// so the sizes do not depend on how they are scheduled.
int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--deep") {
    ::mkdir(argv[2], 0755);
    twinsift::test::makeDeepTree(argv[2], std::atoi(argv[3]));
    return 0;
  }
  if (argc < 2) {
    std::fprintf(stderr, "usage: large-corpus DIR [TOP] | large-corpus --deep DIR LEVELS\n");
    return 2;
  }
  const std::string root = argv[1];
  const int tops = argc > 2 ? std::atoi(argv[2]) : 10;
  ::mkdir(root.c_str(), 0755);
  std::vector<std::thread> workers;
  for (int t = 0; t < tops; ++t) {
    // t is captured by value because the loop goes on changing it; root can be a reference since
    // main() joins before leaving.
    workers.emplace_back([&, t] {
      // This xorshift generator never leaves zero, so t + 1 keeps folder 0 from starting there and
      // making every file empty.
      uint64_t seed = 0x9E3779B97F4A7C15ull * (t + 1);
      auto next = [&] {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return seed;
      };
      const std::string top = root + "/top" + std::to_string(t);
      ::mkdir(top.c_str(), 0755);
      for (int a = 0; a < 40; ++a) {
        const std::string mid = top + "/group-" + std::to_string(a);
        ::mkdir(mid.c_str(), 0755);
        for (int b = 0; b < 50; ++b) {
          const std::string leaf = mid + "/folder-" + std::to_string(b);
          ::mkdir(leaf.c_str(), 0755);
          for (int f = 0; f < 50; ++f) {
            const std::string file = leaf + "/file-" + std::to_string(f) + ".dat";
            const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0) {
              std::perror(file.c_str());
              std::exit(1);
            }
            // Sizes run from 0 to 65535 bytes, and ftruncate() sets them without writing data.
            if (::ftruncate(fd, static_cast<off_t>(next() % 65536)) != 0) std::perror(file.c_str());
            ::close(fd);
          }
          // True for b = 0, 10, 20, 30 and 40, so five folders in each group get links.
          if (b % 10 == 0) {
            ::symlink("file-0.dat", (leaf + "/link").c_str());
            ::link((leaf + "/file-1.dat").c_str(), (leaf + "/hard").c_str());
          }
        }
      }
    });
  }
  for (auto& w : workers) w.join();
  return 0;
}
