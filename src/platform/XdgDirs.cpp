// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/XdgDirs.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "util/TextFile.h"

namespace twinsift::platform {
namespace {

std::string absoluteEnv(const char* name) {
  const char* v = std::getenv(name);
  if (v && v[0] == '/') return v;
  return {};
}

std::string trimSlashes(std::string p) {
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

std::string baseDir(const char* var, const char* relative) {
  std::string v = absoluteEnv(var);
  if (!v.empty()) return trimSlashes(v);
  return XdgDirs::home() + "/" + relative;
}

// One value of user-dirs.dirs: "$HOME/Name" or "/abs/path", with backslash
// escapes (\" and a doubled backslash). Empty when the line is not of that form.
std::string parseValue(const std::string& raw, const std::string& home) {
  std::string v = raw;
  if (v.size() < 2 || v.front() != '"') return {};
  // Searching from the end keeps escaped quotes inside the value and drops whatever follows the
  // closing one. Position 0 means the opening quote is the only one.
  auto end = v.rfind('"');
  if (end == 0) return {};
  v = v.substr(1, end - 1);
  std::string out;
  for (size_t i = 0; i < v.size(); ++i) {
    if (v[i] == '\\' && i + 1 < v.size()) {
      out += v[++i];
    } else {
      out += v[i];
    }
  }
  // With home "/home/u", "$HOME/Music" gives "/home/u/Music". The test at index 5 refuses
  // "$HOMEX/a", which then yields an empty result.
  if (out.rfind("$HOME", 0) == 0 && (out.size() == 5 || out[5] == '/')) return home + out.substr(5);
  if (!out.empty() && out[0] == '/') return out;
  return {};
}

}  // namespace

std::string XdgDirs::home() {
  std::string h = absoluteEnv("HOME");
  if (!h.empty()) return trimSlashes(h);
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/')
    return trimSlashes(pw->pw_dir);
  return "/";
}

std::string XdgDirs::configHome() { return baseDir("XDG_CONFIG_HOME", ".config"); }
std::string XdgDirs::cacheHome() { return baseDir("XDG_CACHE_HOME", ".cache"); }
std::string XdgDirs::dataHome() { return baseDir("XDG_DATA_HOME", ".local/share"); }
std::string XdgDirs::stateHome() { return baseDir("XDG_STATE_HOME", ".local/state"); }

std::optional<std::string> XdgDirs::userDir(const std::string& name, const std::string& fallback) {
  const std::string h = home();
  const std::string key = "XDG_" + name + "_DIR=";
  std::optional<std::string> found;
  const std::string text = util::readTextFile(configHome() + "/user-dirs.dirs").value_or(std::string());
  util::forEachLine(text, [&](std::string_view view) {
    const std::string line(view);
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') return;
    if (line.compare(start, key.size(), key) != 0) return;
    std::string v = parseValue(line.substr(start + key.size()), h);
    found = v.empty() ? std::nullopt : std::optional<std::string>(trimSlashes(v));  // the last line wins
  });
  if (!found && !fallback.empty()) found = h + "/" + fallback;
  if (found && trimSlashes(*found) == h) return std::nullopt;
  return found;
}

}  // namespace twinsift::platform
