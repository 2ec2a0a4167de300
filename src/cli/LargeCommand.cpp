// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/LargeCommand.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "largefiles/EumeRoot.h"
#include "largefiles/FileTree.h"
#include "util/PublicUtilities.h"
#ifdef TWINSIFT_CLI_TREEMAP
#include "BuildConfig.h"
#include "cli/TreemapModule.h"
#include "removal/FolderStack.h"
#endif

namespace twinsift::cli {
namespace {
using large::FileNode;

// Measures a folder with a threaded scan and prints its tree of sizes as indented text or JSON,
// optionally drawing it into a PNG as well. The arguments and the folder are checked first, so
// mistakes end with status 2 before any scanning. The scan then fills a shared tree in the
// background while this thread polls it for progress, taking the tree's mutex for that. Once the
// scan has been waited for, the tree is read without the lock, summed and handed to a buffered
// printer.
constexpr const char* kUsage =
    "Usage: twinsift-cli large [--depth N] [--top N] [--json] [--threads N]\n"
    "                          [--treemap FILE.png [--size WxH]] FOLDER\n"
    "The tree under FOLDER with sizes, largest first.\n"
    "  --depth N    levels below FOLDER to print (default 1; 0: the total only)\n"
    "  --top N      at most N entries of each folder, the largest\n"
    "  --json       JSON with exact byte counts\n"
    "  --threads N  walker threads (default: one per core, at most 16)\n"
    "  --treemap FILE.png  also draw the map of the space into FILE.png\n"
    "  --size WxH   the map's size in pixels (default 1200x800; QT_SCALE_FACTOR=2 doubles it)\n"
    "  -h, --help   show this help\n";

struct Options {
  bool help = false;
  int depth = 1;
  // The largest size_t stands for no limit, as no count of shown entries gets that far.
  size_t top = std::numeric_limits<size_t>::max();
  bool json = false;
  // 0 leaves the number of threads to the scan.
  unsigned threads = 0;
  std::string folder;
  std::string treemap;  // PNG file to draw the map into
  int width = 1200, height = 800;
};

int fail(const std::string& message) {
  std::fprintf(stderr, "twinsift-cli large: %s\n", message.c_str());
  return 2;
}

#ifdef TWINSIFT_CLI_TREEMAP
// The map painter's entry point: the module beside the tool (a build tree),
// else the installed one. nullptr with `error` set when neither opens.
TwinsiftTreemapWritePng openTreemapModule(std::string& error) {
  std::string path;
  if (const std::string dir = removal::executableDir(); !dir.empty()) {
    std::string beside = dir + "/" + kTreemapModule;
    if (::access(beside.c_str(), F_OK) == 0) path = std::move(beside);
  }
  if (path.empty()) path = std::string(build::kModuleDir) + "/" + kTreemapModule;
  void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    const char* why = ::dlerror();
    error = "cannot open the map painter " + path + ": " + (why ? why : "unknown error");
    return nullptr;
  }
  // Kept open: the process ends after the map.
  auto entry = reinterpret_cast<TwinsiftTreemapWritePng>(::dlsym(module, kTreemapEntry));
  if (!entry) {
    const char* why = ::dlerror();
    error = "cannot open the map painter " + path + ": " + (why ? why : "no entry point");
  }
  return entry;
}
#endif

// Accepts only a whole string of digits: "12x" stops before the end, "-3" parses but is negative,
// and an empty or overflowing text sets an error code. `out` may have changed even when the result
// is false.
bool number(const char* text, long long& out) {
  const char* end = text + std::strlen(text);
  auto [p, ec] = std::from_chars(text, end, out);
  return ec == std::errc() && p == end && out >= 0;
}

// Length of the valid UTF-8 sequence at s (1-4), or 0.
size_t utf8Length(std::string_view s) {
  const auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  // Reads the first byte unchecked, so `s` must not be empty.
  const unsigned char c = b(0);
  if (c < 0x80) return 1;
  size_t n;
  // The range allowed for the second byte. Some lead bytes narrow it: after E0 it starts at A0 and
  // after F0 at 90, which shuts out overlong forms, and after F4 it ends at 8F, because U+10FFFF
  // is the last code point.
  unsigned lo = 0x80, hi = 0xBF;
  // C0 and C1 are left out because they could only begin overlong forms of ASCII characters.
  if (c >= 0xC2 && c <= 0xDF) n = 2;
  else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;  // no encoded surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text counts as invalid, and this test also keeps the
  // reads below inside the view.
  if (s.size() < n) return 0;
  if (b(1) < lo || b(1) > hi) return 0;
  for (size_t i = 2; i < n; ++i)
    if (b(i) < 0x80 || b(i) > 0xBF) return 0;
  return n;
}

void jsonString(std::string& out, std::string_view s) {
  out.push_back('"');
  char hex[8];
  while (!s.empty()) {
    const size_t n = utf8Length(s);
    const auto c = static_cast<unsigned char>(s[0]);
    if (n == 0) {
      std::snprintf(hex, sizeof hex, "\\udc%02x", c);
      out.append(hex);
      s.remove_prefix(1);
      continue;
    }
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (c < 0x20) {
      std::snprintf(hex, sizeof hex, "\\u%04x", c);
      out.append(hex);
    } else {
      out.append(s.substr(0, n));
    }
    s.remove_prefix(n);
  }
  out.push_back('"');
}

// Collects the output in one string and writes it in blocks of about 64 KiB. The rest goes out in
// the destructor, so the output is complete only once the printer is gone.
class Printer {
 public:
  Printer(const Options& options) : m_options(options) { m_out.reserve(1 << 16); }
  ~Printer() { flush(); }

  void text(const large::FileTree& tree, uint64_t total) {
    line(total, 0, tree.rootPath());
    if (m_options.depth > 0) textList(tree.nodes(), 1);
  }

  void json(const large::FileTree& tree, uint64_t total) {
    m_out.append("{\"path\":");
    jsonString(m_out, tree.rootPath());
    m_out.append(",\"size\":").append(std::to_string(total)).append(",\"directory\":true");
    if (m_options.depth > 0) jsonList(tree.nodes(), 1);
    m_out.append("}\n");
  }

 private:
  // Right-aligns the size in 12 columns, then indents by two spaces for each level below the
  // first. Levels 0 and 1 both start at the margin, and level 3 gets 4 spaces.
  void line(uint64_t size, int level, std::string_view name) {
    const std::string sizeText = util::PublicUtilities::byteToSizeWithByte(size);
    if (sizeText.size() < 12) m_out.append(12 - sizeText.size(), ' ');
    m_out.append(sizeText).append("  ").append(static_cast<size_t>(level - (level > 0)) * 2, ' ');
    m_out.append(name).push_back('\n');
    if (m_out.size() > (1 << 16)) flush();
  }

  void textList(const std::vector<FileNode*>& list, int level) {
    size_t shown = 0;
    for (const FileNode* node : list) {
      // With --top 2 the third entry ends the loop, and with 0 the first one does. The list is
      // taken in the tree's order, so "the largest" depends on the tree being sorted by size.
      if (shown++ == m_options.top) break;
      line(node->size(), level, node->isDirectory() ? std::string(node->name()) + "/" : std::string(node->name()));
      if (level < m_options.depth && !node->children().empty()) textList(node->children(), level + 1);
    }
  }

  void jsonList(const std::vector<FileNode*>& list, int level) {
    m_out.append(",\"children\":[");
    size_t shown = 0;
    for (const FileNode* node : list) {
      if (shown == m_options.top) break;
      if (shown++) m_out.push_back(',');
      m_out.append("{\"name\":");
      jsonString(m_out, node->name());
      m_out.append(",\"size\":").append(std::to_string(node->size()));
      m_out.append(node->isDirectory() ? ",\"directory\":true" : ",\"directory\":false");
      // A folder at the depth limit gets no "children" key, while an empty folder above the limit
      // gets an empty array. A reader can thus tell "not shown" from "nothing inside".
      if (node->isDirectory() && level < m_options.depth) jsonList(node->children(), level + 1);
      m_out.push_back('}');
      if (m_out.size() > (1 << 16)) flush();
    }
    m_out.push_back(']');
  }

  void flush() {
    std::fwrite(m_out.data(), 1, m_out.size(), stdout);
    m_out.clear();
  }

  // A reference, so the options have to outlive the printer.
  const Options& m_options;
  std::string m_out;
};

int parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    long long value = 0;
    if (a == "--json") {
      o.json = true;
    } else if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--depth" || a == "--top" || a == "--threads") {
      // The limit of 1000000000 makes the value fit an int for the casts below.
      if (i + 1 >= argc || !number(argv[i + 1], value) || value > 1000000000)
        return fail(std::string(a) + " needs a whole number");
      ++i;
      if (a == "--depth") o.depth = static_cast<int>(value);
      if (a == "--top") o.top = static_cast<size_t>(value);
      if (a == "--threads") o.threads = static_cast<unsigned>(std::min<long long>(value, 256));
    } else if (a == "--treemap") {
      if (i + 1 >= argc || !*argv[i + 1]) return fail("--treemap needs a file name");
      o.treemap = argv[++i];
    } else if (a == "--size") {
      long long w = 0, h = 0;
      // A missing value gives an empty view, which has no 'x' and so fails the test below like any
      // other bad size. "1200x800" splits at index 4; in "1200x800x2" the second half is "800x2",
      // which is not a number.
      const std::string_view v = i + 1 < argc ? std::string_view(argv[i + 1]) : std::string_view();
      const size_t x = v.find('x');
      if (x == std::string_view::npos || !number(std::string(v.substr(0, x)).c_str(), w) ||
          !number(std::string(v.substr(x + 1)).c_str(), h) || w < 16 || h < 16 || w > 16384 || h > 16384)
        return fail("--size needs WIDTHxHEIGHT, each 16 to 16384 pixels");
      ++i;
      o.width = static_cast<int>(w);
      o.height = static_cast<int>(h);
    } else if (a == "--") {
      // Takes one argument as the folder whatever it begins with; anything left after it is one
      // folder too many.
      if (i + 1 < argc && o.folder.empty()) o.folder = argv[++i];
      if (i + 1 < argc) return fail("only one folder, please");
    } else if (a.starts_with("-") && a.size() > 1) {
      return fail("unknown option " + std::string(a) + " (see twinsift-cli large --help)");
    } else if (o.folder.empty()) {
      o.folder = argv[i];
    } else {
      return fail("only one folder, please");
    }
  }
  if (o.help) return 0;
  if (o.folder.empty()) return fail("which folder? usage: twinsift-cli large [--depth N] [--top N] [--json] FOLDER");
  return 0;
}
}  // namespace

int runLarge(int argc, char** argv) {
  Options options;
  if (const int status = parse(argc, argv, options)) return status;
  if (options.help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
#ifndef TWINSIFT_CLI_TREEMAP
  if (!options.treemap.empty()) return fail("--treemap: this build has no Qt to draw with (built without the GUI)");
#endif

  struct stat st;
  if (::stat(options.folder.c_str(), &st) != 0)
    return fail("cannot read " + options.folder + ": " + std::strerror(errno));
  if (S_ISDIR(st.st_mode)) {
    const int fd = ::open(options.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return fail("cannot read " + options.folder + ": " + std::strerror(errno));
    ::close(fd);
  }

  // The process ends right after the output: the tree (a node per entry) goes
  // with it instead of being taken apart first. A holder that outlives main()
  // keeps it reachable.
  static auto* kept = new std::pair<std::shared_ptr<large::FileTree>, std::unique_ptr<large::EumeRoot>>;
  kept->first = std::make_shared<large::FileTree>();
  kept->second = std::make_unique<large::EumeRoot>();
  const std::shared_ptr<large::FileTree>& tree = kept->first;
  large::EumeRoot& scan = *kept->second;
  scan.eumeAllRootFileNodeWithRootArr(tree, options.folder, options.threads);
  if (::isatty(STDERR_FILENO)) {
    while (!scan.isFinished()) {
      size_t entries;
      {
        std::lock_guard lock(tree->mutex());
        entries = tree->nodeCount();
      }
      std::fprintf(stderr, "\r\033[KScanning %s: %.1f%% (%zu entries)", options.folder.c_str(), scan.getProgress(),
                   entries);
      std::fflush(stderr);
      for (int i = 0; i < 10 && !scan.isFinished(); ++i) ::usleep(10000);
    }
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
  }
  scan.waitUntilFinished();

  uint64_t total = 0;
  for (const FileNode* node : tree->nodes()) total += node->size();
  {
    Printer printer(options);
    if (options.json)
      printer.json(*tree, total);
    else
      printer.text(*tree, total);
  }
#ifdef TWINSIFT_CLI_TREEMAP
  if (!options.treemap.empty()) {
    std::string error;
    const TwinsiftTreemapWritePng writePng = openTreemapModule(error);
    if (!writePng) return fail(error);
    char reason[1024] = "";
    if (!writePng(&tree, options.treemap.c_str(), options.width, options.height, reason, sizeof reason))
      return fail("cannot write " + options.treemap + ": " + reason);
  }
#endif
  return 0;
}

}  // namespace twinsift::cli
