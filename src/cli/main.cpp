// SPDX-License-Identifier: GPL-3.0-or-later
// twinsift-cli: the engines of Twinsift without a window.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "BuildConfig.h"
#include "cli/CleanCommand.h"
#include "cli/DupesCommand.h"
#include "cli/LargeCommand.h"

namespace {
// The caller picks the stream: stdout when help was asked for, stderr when no command matched, so
// redirected output holds this text only on request.
void usage(FILE* out) {
  std::fprintf(out,
               "Usage: twinsift-cli COMMAND [OPTIONS] [FOLDER]\n"
               "       twinsift-cli --version\n"
               "\n"
               "Commands:\n"
               "  dupes [--hidden] [--system] [--json] [--quiet] [--reference FOLDER]...\n"
               "        [--exclude PATTERN]... [--remove [--keep RULE] [--trash|--link|--clone]\n"
               "        [--admin]] FOLDER...\n"
               "         list the groups of duplicate files under the FOLDERs (or remove\n"
               "         every copy but the last, or but the one RULE keeps, with --remove)\n"
               "  large [--depth N] [--top N] [--json] [--treemap FILE.png [--size WxH]] FOLDER\n"
               "         the tree under FOLDER with sizes, largest first (and its map)\n"
               "  clean [--dry-run] [--yes] [--json] [--admin] [TARGET...]\n"
               "         empty the fast-clean targets (caches, logs, trash, downloads)\n"
               "\n"
               "twinsift-cli COMMAND --help shows a command's options.\n");
}
}  // namespace

// Only argv[1] selects the action, so "twinsift-cli --json large DIR" matches nothing and ends
// with status 2. Each test checks argc first because argv[1] is null when no argument was given.
int main(int argc, char** argv) {
  if (argc >= 2 && (std::strcmp(argv[1], "--version") == 0 || std::strcmp(argv[1], "-V") == 0)) {
    std::printf("twinsift-cli %s\n", twinsift::build::kVersion);
    return 0;
  }
  if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    usage(stdout);
    return 0;
  }
  // The command gets only what follows its name: "dupes --json DIR" passes {"--json", "DIR"}, and
  // "dupes" alone an empty vector.
  if (argc >= 2 && std::strcmp(argv[1], "dupes") == 0) {
    return twinsift::cli::runDupes(std::vector<std::string>(argv + 2, argv + argc));
  }
  // Shifted by one, not two: the command's name takes the place of argv[0], so "large --top 5 DIR"
  // arrives with argc 4 and its options start at index 1.
  if (argc >= 2 && std::strcmp(argv[1], "large") == 0) return twinsift::cli::runLarge(argc - 1, argv + 1);
  if (argc >= 2 && std::strcmp(argv[1], "clean") == 0)
    return twinsift::cli::runClean(std::vector<std::string>(argv + 2, argv + argc));
  usage(stderr);
  return 2;
}
