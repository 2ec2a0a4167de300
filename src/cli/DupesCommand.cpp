// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/DupesCommand.h"

#include <dirent.h>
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
#include <memory>
#include <thread>
#include <utility>

#include "dupengine/DuplicateFilesOpt.h"
#include "platform/SystemLog.h"
#include "platform/UserDefaults.h"
#include "dupengine/RemovalCopy.h"
#include "removal/DuplicateRemover.h"
#include "removal/OvAuthorization.h"

namespace twinsift::cli {
namespace {

constexpr const char* kHelp =
    "Usage: twinsift-cli dupes [--hidden] [--system] [--json] [--quiet]\n"
    "                          [--remove [--admin [--elevation-tool=PATH]]] FOLDER\n"
    "\n"
    "Finds the files under FOLDER that have the same contents (same size, same\n"
    "CRC-64 of the first KiB and of the whole file, then compared byte for byte)\n"
    "and application bundles (*.app folders) that are identical as a whole.\n"
    "Every non-empty file is a candidate; links directly inside FOLDER are\n"
    "followed, deeper links are not.\n"
    "\n"
    "Options:\n"
    "  --hidden   also list hidden files and folders (names beginning with '.')\n"
    "  --system   when FOLDER is /, also walk the system folders (usr, etc, var,\n"
    "             boot, bin, sbin, lib*, run, snap, srv, opt) and the mounted\n"
    "             volumes (media, mnt)\n"
    "  --json     print a JSON array of groups: name, extension, size and the\n"
    "             files (path, size, mtime in UTC, and links: the other paths\n"
    "             of the same file, its hard links)\n"
    "  --quiet    no progress line on standard error\n"
    "  --remove   remove, permanently, every file of each group but the last (the\n"
    "             copy the results page keeps when a whole group is ticked); prints\n"
    "             each removed path, lists failures on standard error. A copy that\n"
    "             is now the same file as the one kept, or that changed since the\n"
    "             search, or whose kept copy changed, is left alone and named.\n"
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
};
constexpr const char* kElevationToolOption = "--elevation-tool=";

// An absolute path with ".", ".." and repeated or trailing slashes resolved
// by their text, as a shell's `cd` would show it.
std::string absolutePath(const std::string& path) {
  std::string full = path;
  if (full.empty() || full[0] != '/') {
    std::string cwd(4096, '\0');
    while (!getcwd(cwd.data(), cwd.size())) {
      if (errno != ERANGE) return path;
      cwd.resize(cwd.size() * 2);
    }
    cwd.resize(std::strlen(cwd.c_str()));
    full = cwd + "/" + path;
  }
  std::vector<std::string> parts;
  size_t pos = 0;
  while (pos <= full.size()) {
    size_t slash = full.find('/', pos);
    if (slash == std::string::npos) slash = full.size();
    std::string part = full.substr(pos, slash - pos);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(std::move(part));
    }
    pos = slash + 1;
  }
  std::string out;
  for (const auto& p : parts) out += "/" + p;
  return out.empty() ? "/" : out;
}

// Length of the valid UTF-8 sequence at s[i], or 0.
size_t utf8Length(const std::string& s, size_t i) {
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  size_t n;
  uint32_t cp;
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF) n = 2, cp = c & 0x1F;
  else if (c >= 0xE0 && c <= 0xEF) n = 3, cp = c & 0x0F;
  else if (c >= 0xF0 && c <= 0xF4) n = 4, cp = c & 0x07;
  else return 0;
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  if ((n == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
    return 0;
  return n;
}

std::string isoTime(const dup::FileTime& t) {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
  time_t secs = static_cast<time_t>(ns / 1000000000);
  long frac = static_cast<long>(ns % 1000000000);
  if (frac < 0) frac += 1000000000, --secs;
  struct tm tm;
  gmtime_r(&secs, &tm);
  char buf[64];
  size_t len = std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
  std::snprintf(buf + len, sizeof buf - len, ".%09ldZ", frac);
  return buf;
}

void writeOut(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

void printText(const dup::SimpleTreeNode& root) {
  bool first = true;
  for (const auto& group : root.children()) {
    if (!first) writeOut("\n");
    first = false;
    for (const auto& leaf : group->children()) {
      auto data = std::static_pointer_cast<dup::SimpleNodeData>(leaf->nodeData());
      writeOut(data->name);
      writeOut("\n");
    }
  }
}

void printJson(const dup::SimpleTreeNode* root) {
  std::string out = "[";
  bool firstGroup = true;
  if (root) {
    for (const auto& group : root->children()) {
      auto g = std::static_pointer_cast<dup::SimpleNodeData>(group->nodeData());
      out += firstGroup ? "\n" : ",\n";
      firstGroup = false;
      out += "  {\"name\": " + jsonString(g->name) + ", \"extension\": " + jsonString(g->extendName) +
             ", \"size\": " + std::to_string(g->fileSize) + ", \"files\": [";
      bool firstLeaf = true;
      for (const auto& leaf : group->children()) {
        auto l = std::static_pointer_cast<dup::SimpleNodeData>(leaf->nodeData());
        out += firstLeaf ? "\n" : ",\n";
        firstLeaf = false;
        out += "    {\"path\": " + jsonString(l->name) + ", \"size\": " + std::to_string(l->fileSize);
        if (l->ModificationDate) out += ", \"mtime\": \"" + isoTime(*l->ModificationDate) + "\"";
        if (!l->otherNames.empty()) {
          out += ", \"links\": [";
          for (size_t i = 0; i < l->otherNames.size(); ++i) out += (i ? ", " : "") + jsonString(l->otherNames[i]);
          out += "]";
        }
        out += "}";
      }
      out += "\n  ]}";
      if (out.size() > (1u << 20)) {
        writeOut(out);
        out.clear();
      }
    }
  }
  out += firstGroup ? "]\n" : "\n]\n";
  writeOut(out);
}

// One line on the terminal, redrawn in place: the percentage and the path.
void drawProgress(uint64_t percent, const std::string& path) {
  winsize ws{};
  size_t width = ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 10 ? ws.ws_col : 80;
  char head[16];
  std::snprintf(head, sizeof head, "%3" PRIu64 "%% ", percent);
  std::string line = head;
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
  std::string frame = "\r\033[K" + line;
  (void)!::write(STDERR_FILENO, frame.data(), frame.size());
}

// --remove: every leaf but the last of each group, through the same removal
// as the results page. 1 when any removal failed.
int removeCopies(const dup::SimpleTreeNode& root) {
  std::vector<removal::DuplicateRemover::Group> groups;
  for (const auto& group : root.children()) {
    removal::DuplicateRemover::Group copies;
    for (const auto& leaf : group->children())
      copies.push_back(dup::copyForRemoval(*std::static_pointer_cast<dup::SimpleNodeData>(leaf->nodeData())));
    groups.push_back(std::move(copies));
  }
  bool failed = false;
  using Status = removal::RemovalOutcome::Status;
  removal::DuplicateRemover::removeCopies(groups, [&](const removal::DuplicateRemover::Result& r) {
    if (r.outcome.removed()) {
      writeOut(r.path + "\n");
      return;
    }
    failed = failed || r.outcome.status != Status::Skipped;
    std::fflush(stdout);
    std::string line = "twinsift-cli dupes: " +
                       std::string(r.outcome.status == Status::Skipped        ? "kept "
                                   : r.outcome.status == Status::PartlyRemoved ? "partly removed "
                                                                               : "not removed ") +
                       r.path + ": " + r.outcome.reason;
    for (size_t i = 0; i < r.outcome.stayed.size(); ++i) line += (i ? ", " : "; stayed: ") + r.outcome.stayed[i];
    line += "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
  });
  return failed ? 1 : 0;
}

}  // namespace

std::string jsonString(const std::string& s) {
  std::string out = "\"";
  static const char* hex = "0123456789abcdef";
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n = utf8Length(s, i);
    if (n == 0) {
      out += "\\udc";
      out += hex[c >> 4];
      out += hex[c & 15];
      ++i;
    } else if (n > 1) {
      out.append(s, i, n);
      i += n;
    } else {
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
          if (c < 0x20 || c == 0x7f) {
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 15];
          } else {
            out += static_cast<char>(c);
          }
      }
      ++i;
    }
  }
  out += "\"";
  return out;
}

bool parseDupesArguments(const std::vector<std::string>& args, DupesOptions& options, std::string& error) {
  bool endOfOptions = false;
  for (const auto& arg : args) {
    if (!endOfOptions && arg == "--") {
      endOfOptions = true;
      continue;
    }
    if (!endOfOptions && arg.rfind(kElevationToolOption, 0) == 0) {
      options.elevationTool = arg.substr(std::strlen(kElevationToolOption));
      continue;
    }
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
    if (!options.folder.empty()) {
      error = "only one FOLDER, got also " + arg;
      return false;
    }
    options.folder = arg;
  }
  if (options.help) return true;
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
  if (options.folder.empty()) {
    error = "missing FOLDER (usage: twinsift-cli dupes [--hidden] [--system] [--json] [--quiet] FOLDER)";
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
  const std::string folder = absolutePath(options.folder);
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
    std::fprintf(stderr, "twinsift-cli dupes: %s: %s\n", options.folder.c_str(), std::strerror(problem));
    return 2;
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
  static auto* kept = new std::pair<std::unique_ptr<dup::DuplicateFilesOpt>, std::shared_ptr<dup::SimpleTreeNode>>;
  kept->second = nullptr;
  kept->first = std::make_unique<dup::DuplicateFilesOpt>();
  dup::DuplicateFilesOpt& search = *kept->first;
  dup::_SEARCH_OPTION option;
  option.bSearchHiddenFile = options.hidden;
  option.bSearchSystemDirectory = options.system;
  search.setSearchOption(&option);

  const bool showProgress = !options.quiet && isatty(STDERR_FILENO);
  std::atomic<bool> done{false};
  std::shared_ptr<dup::SimpleTreeNode> root;
  bool found = false;
  {
    // The tree is built on the search's thread too: without a screen there
    // is no main thread to wait for, and it reuses the memory the search freed.
    std::jthread worker([&] {
      search.beginSearchAtPath(folder, 0);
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
    int status = found ? removeCopies(*root) : 0;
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
