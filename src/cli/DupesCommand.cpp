// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/DupesCommand.h"

#include <dirent.h>
#include <malloc.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <thread>
#include <utility>

#include "dupengine/DuplicateFilesOpt.h"
#include "dupengine/KeepRules.h"
#include "dupengine/ResultExport.h"
#include "dupengine/ScratchBuffer.h"
#include "dupengine/duplicateFind.h"
#include "platform/SystemLog.h"
#include "platform/UserDefaults.h"
#include "dupengine/RemovalCopy.h"
#include "removal/DuplicateRemover.h"
#include "removal/OvAuthorization.h"

namespace twinsift::cli {
namespace {

// Turns an argument list into a duplicate search and then either prints the groups or removes
// copies. Parsing fills one options struct and rejects bad combinations before anything touches
// the disk; the folders are checked next, then the administrator session is opened if asked for,
// and only then does the search start. The search runs on a worker thread that builds the result
// tree while the calling thread draws progress, and the tree is read only after that worker has
// been joined. Removed paths and results go to standard output, problems and progress to standard
// error.
constexpr const char* kHelp =
    "Usage: twinsift-cli dupes [--hidden] [--system] [--json] [--quiet]\n"
    "                          [--reference FOLDER]... [--exclude PATTERN]...\n"
    "                          [--remove [--keep RULE] [--trash|--link|--clone]\n"
    "                                    [--admin [--elevation-tool=PATH]]]\n"
    "                          FOLDER...\n"
    "\n"
    "Finds the files under the FOLDERs that have the same contents (same size, same\n"
    "CRC-64 of the first KiB and of the whole file, then compared byte for byte)\n"
    "and application bundles (*.app folders) that are identical as a whole.\n"
    "Every non-empty file is a candidate; links directly inside FOLDER are\n"
    "followed, deeper links are not. A folder inside another one given is walked\n"
    "once, and a file reached under two paths counts once.\n"
    "\n"
    "Options:\n"
    "  --hidden   also list hidden files and folders (names beginning with '.')\n"
    "  --system   when FOLDER is /, also walk the system folders (usr, etc, var,\n"
    "             boot, bin, sbin, lib*, run, snap, srv, opt) and the mounted\n"
    "             volumes (media, mnt)\n"
    "  --json     print a JSON array of groups: name, extension, size and the\n"
    "             files (path, size, mtime in UTC, links: the other paths of the\n"
    "             same file, its hard links, and reference: true for a file in a\n"
    "             reference folder)\n"
    "  --reference FOLDER\n"
    "             search FOLDER too, as a reference: its files are compared but\n"
    "             never removed (repeatable)\n"
    "  --exclude PATTERN\n"
    "             never enter nor list what matches PATTERN, a shell glob matched\n"
    "             against each name and each whole path (a path pattern also\n"
    "             matches everything below it): '*.tmp', 'node_modules',\n"
    "             '/home/me/big' (repeatable)\n"
    "  --quiet    no progress line on standard error\n"
    "  --remove   remove, permanently, every file of each group but the last (the\n"
    "             copy the results page keeps when a whole group is ticked); prints\n"
    "             each removed path, lists failures on standard error. A copy that\n"
    "             is now the same file as the one kept, or that changed since the\n"
    "             search, or whose kept copy changed, is left alone and named.\n"
    "             Files in reference folders are never removed.\n"
    "  --keep RULE\n"
    "             with --remove: which file of each group stays instead of the\n"
    "             last: newest or oldest (modification time), shortest (path);\n"
    "             ties go to the shorter path, then to the path first in byte order\n"
    "  --trash    with --remove: move the copies to the trash of their volume\n"
    "             instead (the file manager's trash, from which they restore)\n"
    "  --link     with --remove: replace each copy with a hard link of the copy\n"
    "             kept (after comparing their bytes); every path still reads\n"
    "             the same contents. A copy on another file system stays.\n"
    "  --clone    with --remove: let each copy share the kept copy's blocks\n"
    "             (btrfs, XFS); the kernel compares the bytes. Each stays a\n"
    "             file of its own.\n"
    "  --admin    with --remove: first open the administrator session (pkexec asks\n"
    "             for a password once), so that files this user may not remove go\n"
    "             too\n"
    "  --elevation-tool=PATH\n"
    "             with --admin: the tool that starts the helper (default\n"
    "             /usr/bin/pkexec)\n"
    "  -h, --help show this help\n"
    "\n"
    "Output: the files of each group, one absolute path per line, a blank line\n"
    "between groups; the first file found comes last. Paths are printed as the\n"
    "bytes they are on disk, also when they are not UTF-8. In JSON, bytes that\n"
    "are not valid UTF-8 are written as \\udcXX (XX the byte in hex), which\n"
    "Python's os.fsencode() turns back into the original bytes.\n"
    "\n"
    "Without --remove nothing is ever deleted.\n"
    "\n"
    "Exit status: 0 when the search ran (with or without duplicates) and every\n"
    "removal asked for succeeded, 1 when a removal failed or the administrator\n"
    "session could not be opened, 2 for bad arguments or a FOLDER that is missing\n"
    "or cannot be read.\n";

// Options that take a value, as the next argument or after "=".
struct ValueOption {
  const char* name;
  // Each entry sets just one of these two pointers and leaves the other null; the parser tests
  // `list` first and otherwise writes through `value`. With `value`, a later use of the option
  // overwrites an earlier one.
  std::vector<std::string> DupesOptions::*list;  // repeatable
  std::string DupesOptions::*value;              // once
};
const ValueOption kValueOptions[] = {
    {"--reference", &DupesOptions::references, nullptr},
    {"--exclude", &DupesOptions::excludes, nullptr},
    {"--keep", nullptr, &DupesOptions::keep},
};

// A switch without a value, tied to the bool it sets through a pointer to member. Two names may
// share a field, as --help and -h do, and giving a switch twice changes nothing.
struct Flag {
  const char* name;
  bool DupesOptions::*field;
};
// Add options here.
constexpr Flag kFlags[] = {
    {"--hidden", &DupesOptions::hidden}, {"--system", &DupesOptions::system},
    {"--json", &DupesOptions::json},     {"--quiet", &DupesOptions::quiet},
    {"--help", &DupesOptions::help},     {"-h", &DupesOptions::help},
    {"--remove", &DupesOptions::remove}, {"--admin", &DupesOptions::admin},
    {"--trash", &DupesOptions::trash},   {"--link", &DupesOptions::link},
    {"--clone", &DupesOptions::clone},
};
// Not in the tables above because it is matched as a prefix: the "=" is part of the name, so the
// value has to be in the same argument.
constexpr const char* kElevationToolOption = "--elevation-tool=";

// An absolute path with ".", ".." and repeated or trailing slashes resolved
// by their text, as a shell's `cd` would show it.
std::string absolutePath(const std::string& path) {
  // A relative path is put behind the current directory first, then the whole is split at the
  // slashes. From /home/me, "../x/./y/" becomes "/home/me/../x/./y/" and ends as "/home/x/y".
  // Symbolic links are not looked at, so ".." drops the name before it even when that name is a
  // link.
  std::string full = path;
  if (full.empty() || full[0] != '/') {
    std::string cwd(4096, '\0');
    // ERANGE means the buffer was too small, so it doubles from 4096 bytes until the directory
    // fits. On another error, such as a current directory that was deleted, the path goes back
    // unchanged and may still be relative.
    while (!getcwd(cwd.data(), cwd.size())) {
      if (errno != ERANGE) return path;
      cwd.resize(cwd.size() * 2);
    }
    // getcwd ends its text with a NUL inside the larger buffer; without this cut the padding bytes
    // would end up in the middle of the path.
    cwd.resize(std::strlen(cwd.c_str()));
    full = cwd + "/" + path;
  }
  std::vector<std::string> parts;
  size_t pos = 0;
  // The bound includes the end of the string, where substr still gives an empty part. The last
  // round sets pos to size + 1, which ends the loop.
  while (pos <= full.size()) {
    size_t slash = full.find('/', pos);
    if (slash == std::string::npos) slash = full.size();
    std::string part = full.substr(pos, slash - pos);
    if (part == "..") {
      // At the root there is nothing left to drop, so "/.." stays "/".
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(std::move(part));
    }
    pos = slash + 1;
  }
  std::string out;
  for (const auto& p : parts) out += "/" + p;
  // No parts left means the root itself, which the loop above would have written as an empty
  // string.
  return out.empty() ? "/" : out;
}

// Writes by length and without a format string, so a '%' in a path comes out as it is and the
// bytes are not converted.
void writeOut(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

void printText(const dup::SimpleTreeNode& root) {
  std::string out;
  out.reserve(1 << 20);
  for (size_t g = 0; g < root.numberOfChildren(); ++g) {
    if (g) out += '\n';
    const dup::TreeNode& group = *root.childNodes()[g];
    for (const auto& leaf : group.childNodes()) {
      out += static_cast<const dup::SimpleNodeData&>(*leaf->nodeData()).name;
      out += '\n';
    }
    if (out.size() >= (1 << 20)) {
      writeOut(out);
      out.clear();
    }
  }
  writeOut(out);
}

void printJson(const dup::SimpleTreeNode* root) {
  dup::writeResultsJson(root, [](std::string_view piece) { std::fwrite(piece.data(), 1, piece.size(), stdout); });
}

// One line on the terminal, redrawn in place: the percentage and the path.
void drawProgress(uint64_t percent, const std::string& path) {
  winsize ws{};
  // Falls back to 80 columns when the size cannot be read or is 10 or less. The smallest width
  // used is therefore 11, which keeps the subtractions below from wrapping around.
  size_t width = ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 10 ? ws.ws_col : 80;
  char head[16];
  std::snprintf(head, sizeof head, "%3" PRIu64 "%% ", percent);
  std::string line = head;
  // One column stays free so that the cursor does not wrap to a new line, which "\r" could not
  // undo. At 80 columns the head "  7% " takes 5, leaving 74; a longer path is shown as "..." and
  // its last 71 bytes at most. Bytes are counted, not columns, so names with multi-byte characters
  // are cut earlier than they need to be.
  size_t room = width - 1 - line.size();
  if (path.size() > room) {
    line += "...";
    // Cut at a character boundary so the line stays readable.
    size_t start = path.size() - (room - 3);
    while (start < path.size() && (static_cast<unsigned char>(path[start]) & 0xC0) == 0x80) ++start;
    line += path.substr(start);
  } else {
    line += path;
  }
  // "\r" returns to the first column and "\033[K" erases what the previous, perhaps longer, path
  // left there. The frame goes out in one write so that it is not drawn in pieces.
  std::string frame = "\r\033[K" + line;
  (void)!::write(STDERR_FILENO, frame.data(), frame.size());
}

// --remove: the copies the keep rule ticks in each group (every leaf but the
// last by default; never one in a reference folder), each checked against the
// copy the rule keeps, through the same removal as the results page. 1 when
// any removal failed.
int removeCopies(const dup::SimpleTreeNode& root, const dup::KeepChoice& keep,
                 removal::RemovalMode mode) {
  // All groups are collected first and handed over in a single call; nothing is removed while the
  // tree is still being walked.
  std::vector<removal::DuplicateRemover::Group> groups;
  for (const auto& group : root.children()) {
    const dup::GroupTicks ticks = dup::ticksForGroup(*group, keep);
    // A group without a ticked copy has nothing to remove and is left out, so it gets no line in
    // the output either.
    if (!ticks.any()) continue;
    // The group as the removal takes it: the ticked copies, then the kept one.
    removal::DuplicateRemover::Group copies;
    // Builds the removal's own record of a leaf from the search's data, by its index in the group.
    // The indexes in `ticks` are those of the group's children.
    auto copyAt = [&](size_t i) {
      return dup::copyForRemoval(*std::static_pointer_cast<dup::SimpleNodeData>(group->childAtIndex(i)->nodeData()));
    };
    for (size_t i = 0; i < ticks.ticked.size(); ++i)
      if (ticks.ticked[i]) copies.push_back(copyAt(i));
    // The kept copy has to come last, since its position is what marks it. With children A, B, C
    // and A kept, the list is B, C, A; another order would remove the wrong file.
    copies.push_back(copyAt(ticks.kept));
    groups.push_back(std::move(copies));
  }
  bool failed = false;
  using Status = removal::RemovalOutcome::Status;
  // The callback gets one result at a time: a removed path goes to standard output, anything else
  // becomes one line on standard error. `failed` gathers the exit status over all of them.
  removal::DuplicateRemover::removeCopies(groups, [&](const removal::DuplicateRemover::Result& r) {
    if (r.outcome.removed()) {
      writeOut(r.path + "\n");
      return;
    }
    // A skipped copy was left alone on purpose and does not fail the run; a partly removed one
    // does.
    failed = failed || r.outcome.status != Status::Skipped;
    // Standard output is buffered and standard error is not, so the removed paths are pushed out
    // first to keep both in order when they share a terminal.
    std::fflush(stdout);
    std::string line = "twinsift-cli dupes: " +
                       std::string(r.outcome.status == Status::Skipped        ? "kept "
                                   : r.outcome.status == Status::PartlyRemoved ? "partly removed "
                                                                               : "not removed ") +
                       r.path + ": " + r.outcome.reason;
    // Adds what is left of a partial removal after the reason, as in "reason; stayed: a, b". With
    // nothing in the list the line ends at the reason.
    for (size_t i = 0; i < r.outcome.stayed.size(); ++i) line += (i ? ", " : "; stayed: ") + r.outcome.stayed[i];
    line += "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
  }, mode);
  return failed ? 1 : 0;
}

}  // namespace

std::string jsonString(const std::string& s) { return dup::jsonString(s); }

bool parseDupesArguments(const std::vector<std::string>& args, DupesOptions& options, std::string& error) {
  // Set by "--"; from there on each argument is a folder, even one that begins with '-'.
  bool endOfOptions = false;
  // Holds the store function of an option whose value is the next argument, and is empty
  // otherwise. If it is still set after the loop, the arguments ended before the value came.
  std::function<void(const std::string&)> pendingValue;
  std::string pendingName;
  for (const auto& arg : args) {
    if (!endOfOptions && arg == "--") {
      endOfOptions = true;
      continue;
    }
    if (!endOfOptions && arg.rfind(kElevationToolOption, 0) == 0) {
      options.elevationTool = arg.substr(std::strlen(kElevationToolOption));
      continue;
    }
    // Comes before the option tests, so a waiting option takes the next argument even if it looks
    // like a switch: in "--exclude -x" the pattern is "-x".
    if (!endOfOptions && pendingValue) {
      pendingValue(arg);
      pendingValue = nullptr;
      continue;
    }
    if (!endOfOptions && arg.rfind("--", 0) == 0) {
      const ValueOption* option = nullptr;
      // Without a '=' find returns npos and substr takes the whole argument. "--keep=newest" gives
      // the name "--keep" and, further down, the value "newest"; only the first '=' splits, so a
      // pattern may contain others.
      std::string name = arg.substr(0, arg.find('='));
      for (const auto& o : kValueOptions)
        if (name == o.name) option = &o;
      if (option) {
        // `option` is captured by value because the lambda can outlive this round of the loop in
        // pendingValue. It points into the static table, and `options` belongs to the caller, so
        // both are still there when the value arrives.
        auto store = [&options, option](const std::string& value) {
          if (option->list) (options.*(option->list)).push_back(value);
          else options.*(option->value) = value;
        };
        if (name.size() < arg.size()) store(arg.substr(name.size() + 1));
        else pendingValue = store, pendingName = name;
        continue;
      }
    }
    // A lone "-" is not an option and becomes a folder name. A switch written with a value, such
    // as "--json=1", matches no flag and is refused here.
    if (!endOfOptions && arg.size() > 1 && arg[0] == '-') {
      const Flag* flag = nullptr;
      for (const auto& f : kFlags) {
        if (arg == f.name) flag = &f;
      }
      if (!flag) {
        error = "unknown option " + arg + " (see twinsift-cli dupes --help)";
        return false;
      }
      options.*(flag->field) = true;
      continue;
    }
    options.folders.push_back(arg);
  }
  if (pendingValue) {
    error = pendingName + " needs a value";
    return false;
  }
  // Help skips the checks below, so it is shown even without a folder or next to options that
  // exclude each other. An unknown option has already failed by now.
  if (options.help) return true;
  // The bools add up as integers: --trash with --link makes 2 and is refused, while a single one
  // or none passes.
  if (options.trash + options.link + options.clone > 1) {
    error = "--trash, --link and --clone exclude each other";
    return false;
  }
  if ((options.trash || options.link || options.clone) && !options.remove) {
    error = "--trash, --link and --clone go with --remove";
    return false;
  }
  if (!options.keep.empty() && !dup::keepRuleNamed(options.keep)) {
    error = "--keep takes newest, oldest or shortest, not " + options.keep;
    return false;
  }
  if (!options.keep.empty() && !options.remove) {
    error = "--keep goes with --remove";
    return false;
  }
  for (const auto& pattern : options.excludes) {
    if (pattern.empty()) {
      error = "--exclude needs a pattern";
      return false;
    }
  }
  if (options.admin && !options.remove) {
    error = "--admin goes with --remove";
    return false;
  }
  if (!options.elevationTool.empty() && !options.admin) {
    error = "--elevation-tool goes with --admin";
    return false;
  }
  if (options.remove && options.json) {
    error = "--remove prints the removed paths; it does not go with --json";
    return false;
  }
  // A reference folder alone is enough to search.
  if (options.folders.empty() && options.references.empty()) {
    error = "missing FOLDER (usage: twinsift-cli dupes [--hidden] [--system] [--json] [--quiet] FOLDER...)";
    return false;
  }
  return true;
}

int runDupes(const std::vector<std::string>& args) {
  DupesOptions options;
  std::string error;
  if (!parseDupesArguments(args, options, error)) {
    std::fprintf(stderr, "twinsift-cli dupes: %s\n", error.c_str());
    return 2;
  }
  if (options.help) {
    std::fputs(kHelp, stdout);
    return 0;
  }
  std::vector<dup::SearchFolder> folders;
  for (const auto& given : options.folders) folders.push_back({absolutePath(given), false});
  for (const auto& given : options.references) folders.push_back({absolutePath(given), true});
  // A folder given both ways is a reference.
  for (auto& f : folders)
    for (const auto& r : folders)
      if (r.reference && r.path == f.path) f.reference = true;
  const std::vector<std::string> givenNames = [&] {
    std::vector<std::string> names = options.folders;
    names.insert(names.end(), options.references.begin(), options.references.end());
    return names;
  }();
  for (size_t i = 0; i < folders.size(); ++i) {
    const std::string& folder = folders[i].path;
    struct stat st;
    int problem = 0;
    if (::stat(folder.c_str(), &st) != 0) {
      problem = errno;
    } else if (!S_ISDIR(st.st_mode)) {
      problem = ENOTDIR;
    } else if (DIR* dir = opendir(folder.c_str())) {
      closedir(dir);
    } else {
      problem = errno;
    }
    if (problem) {
      std::fprintf(stderr, "twinsift-cli dupes: %s: %s\n", givenNames[i].c_str(), std::strerror(problem));
      return 2;
    }
  }

  if (options.admin) {
    // Before the search, so that the password is asked while the user waits.
    if (!options.elevationTool.empty())
      platform::UserDefaults::standardUserDefaults().setString(removal::OvAuthorization::kElevationToolKey,
                                                                options.elevationTool);
    if (!removal::OvAuthorization::shareOvAuthorization().allocAuthorization()) {
      std::fprintf(stderr, "twinsift-cli dupes: the administrator session could not be opened\n");
      platform::SystemLog::flush();
      return 1;
    }
  }

  // The process ends right after the output: the search's records and the
  // result tree (a few small blocks per file) go with it instead of being
  // freed one by one, which costs more than the output. A holder that
  // outlives main() keeps them reachable.
  // Blocks up to 32 MiB come from malloc's arenas, which are never given back
  // to the kernel bit by bit: each of the search's threads grows its arena in
  // one step instead of a page at a time (dupengine/getFileList.cpp), and no
  // free() unmaps or trims while the others wait on the memory-map lock.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  dup::setSearchEndsProcess(true);
  static auto* kept = new std::pair<std::unique_ptr<dup::DuplicateFilesOpt>, std::shared_ptr<dup::SimpleTreeNode>>;
  kept->second = nullptr;
  kept->first = std::make_unique<dup::DuplicateFilesOpt>();
  dup::DuplicateFilesOpt& search = *kept->first;
  dup::_SEARCH_OPTION option;
  option.bSearchHiddenFile = options.hidden;
  option.bSearchSystemDirectory = options.system;
  search.setSearchOption(&option);
  search.setExclusions(dup::ExclusionList(options.excludes));

  const bool showProgress = !options.quiet && isatty(STDERR_FILENO);
  std::atomic<bool> done{false};
  std::shared_ptr<dup::SimpleTreeNode> root;
  bool found = false;
  {
    // The tree is built on the search's thread too: without a screen there
    // is no main thread to wait for, and it reuses the memory the search freed.
    std::jthread worker([&] {
      dup::ScratchBuffer::reserveArena();
      search.beginSearchInFolders(dup::SearchFolders(folders), 0);
      found = search.getDuplicateFiles(root);
      done = true;
    });
    if (showProgress) {
      // The same 0.1-second poll the screen uses.
      while (!done) {
        drawProgress(search.getProgress(), search.getCurrentSearchFile());
        for (int i = 0; i < 10 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      (void)!::write(STDERR_FILENO, "\r\033[K", 4);
    }
  }

  if (options.remove) {
    using removal::RemovalMode;
    const RemovalMode mode = options.trash  ? RemovalMode::Trash
                             : options.link ? RemovalMode::HardLink
                             : options.clone ? RemovalMode::Clone
                                             : RemovalMode::Delete;
    dup::KeepChoice keep;
    if (!options.keep.empty()) keep.rule = *dup::keepRuleNamed(options.keep);
    int status = found ? removeCopies(*root, keep, mode) : 0;
    removal::OvAuthorization::shareOvAuthorization().freeAuthorization();
    std::fflush(stdout);
    platform::SystemLog::flush();
    return status;
  }
  if (options.json) {
    printJson(found ? root.get() : nullptr);
  } else if (found) {
    printText(*root);
  }
  std::fflush(stdout);
  platform::SystemLog::flush();
  kept->second = std::move(root);
  return 0;
}

}  // namespace twinsift::cli
