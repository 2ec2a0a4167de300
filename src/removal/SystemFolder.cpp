// SPDX-License-Identifier: GPL-3.0-or-later
#include "removal/SystemFolder.h"

#include <plist/plist.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/SharedLibrary.h"
#include "platform/XdgDirs.h"
#include "removal/FolderStack.h"
#include "removal/TreeRemover.h"
#include "util/TextFile.h"

namespace twinsift::removal {
namespace {

using platform::XdgDirs;

// Tells whether a path is protected by comparing it with the entries of a property list.
// listPath() finds the file, protectedPaths() parses it and runs each string through expand(), and
// isSystemFileWithFilePath() scans the result. The only state kept between calls is the override
// path, guarded by g_pathMutex. A list that cannot be found or parsed yields no entries.
constexpr const char* kListName = "SystemFile.plist";

std::mutex g_pathMutex;
std::string g_pathOverride;

bool readable(const std::string& p) { return ::access(p.c_str(), R_OK) == 0; }

// The value with a leading variable replaced; nullopt when the variable names
// a user folder that is not configured.
std::optional<std::string> expand(const std::string& v) {
  if (v.empty() || v[0] != '$') return v;
  size_t end = 1;
  while (end < v.size() && (std::isalnum(static_cast<unsigned char>(v[end])) || v[end] == '_')) ++end;
  // The name stops at the first character that is neither alphanumeric nor '_': "$HOME/.ssh"
  // splits into "HOME" and "/.ssh".
  const std::string var = v.substr(1, end - 1);
  const std::string rest = v.substr(end);
  std::optional<std::string> base;
  // The fixed names come first; any other XDG_..._DIR is taken as a user folder, with 4 characters
  // cut from each end, so "XDG_DOCUMENTS_DIR" (17 long) asks for the 9 characters "DOCUMENTS".
  if (var == "HOME") base = XdgDirs::home();
  else if (var == "XDG_CONFIG_HOME") base = XdgDirs::configHome();
  else if (var == "XDG_CACHE_HOME") base = XdgDirs::cacheHome();
  else if (var == "XDG_DATA_HOME") base = XdgDirs::dataHome();
  else if (var == "XDG_STATE_HOME") base = XdgDirs::stateHome();
  else if (var.size() > 8 && var.rfind("XDG_", 0) == 0 && var.compare(var.size() - 4, 4, "_DIR") == 0)
    base = XdgDirs::userDir(var.substr(4, var.size() - 8));
  // An unknown variable ends here too, and its entry is dropped.
  if (!base) return std::nullopt;
  return *base + rest;
}

}  // namespace

std::string SystemFolder::listPath() {
  {
    std::lock_guard lock(g_pathMutex);
    if (!g_pathOverride.empty()) return readable(g_pathOverride) ? g_pathOverride : std::string();
  }
  const std::string dir = executableDir();
  if (dir.empty()) return {};
  for (const std::string& candidate : {dir + "/share/plist/" + kListName, dir + "/../share/twinsift/" + kListName})
    if (readable(candidate)) return candidate;
  return {};
}

void SystemFolder::setListPathForTesting(const std::string& path) {
  std::lock_guard lock(g_pathMutex);
  g_pathOverride = path;
}

std::vector<std::string> SystemFolder::protectedPaths() {
  std::vector<std::string> out;
  const std::string file = listPath();
  if (file.empty()) return out;
  const std::string data = util::readTextFile(file).value_or(std::string());
  if (data.empty() || data.size() > (1u << 24)) return out;
  static platform::SharedLibrary lib(TWINSIFT_LIBPLIST_SONAME,
                                     {"plist_from_memory", "plist_free", "plist_get_node_type", "plist_dict_get_size",
                                      "plist_dict_get_item", "plist_get_string_val"});
  if (!lib.available()) return out;
  auto nodeType = TWINSIFT_LIBRARY_FUNCTION(lib, plist_get_node_type);
  plist_t root = nullptr;
  TWINSIFT_LIBRARY_FUNCTION(lib, plist_from_memory)(data.data(), static_cast<uint32_t>(data.size()), &root);
  if (!root) return out;
  std::unique_ptr<void, void (*)(plist_t)> guard(root, TWINSIFT_LIBRARY_FUNCTION(lib, plist_free));
  if (nodeType(root) != PLIST_DICT) return out;
  const uint32_t count = TWINSIFT_LIBRARY_FUNCTION(lib, plist_dict_get_size)(root);
  for (uint32_t i = 0; i < count; ++i) {
    plist_t item = TWINSIFT_LIBRARY_FUNCTION(lib, plist_dict_get_item)(root, std::to_string(i).c_str());
    if (!item || nodeType(item) != PLIST_STRING) continue;
    char* value = nullptr;
    TWINSIFT_LIBRARY_FUNCTION(lib, plist_get_string_val)(item, &value);
    if (!value) continue;
    std::string v(value);
    std::free(value);
    if (auto e = expand(v)) out.push_back(*e);
  }
  return out;
}

bool SystemFolder::isSystemFileWithFilePath(const std::string& path) {
  for (const std::string& p : protectedPaths())
    if (p == path) return true;
  return false;
}

}  // namespace twinsift::removal
