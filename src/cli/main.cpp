// SPDX-License-Identifier: GPL-3.0-or-later
// twinsift-cli: the engines of Twinsift without a window.
#include <cstdio>
#include <cstring>

#include "BuildConfig.h"

namespace {
void usage(FILE* out) {
  std::fprintf(out,
               "Usage: twinsift-cli COMMAND [OPTIONS] FOLDER\n"
               "       twinsift-cli --version\n"
               "\n"
               "Commands:\n"
               "  (none yet)\n");
}
}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && (std::strcmp(argv[1], "--version") == 0 || std::strcmp(argv[1], "-V") == 0)) {
    std::printf("twinsift-cli %s\n", twinsift::build::kVersion);
    return 0;
  }
  if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    usage(stdout);
    return 0;
  }
  usage(stderr);
  return 2;
}
