// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/IniDefaultsFile.h"

#include "platform/XdgDirs.h"
#include "util/TextFile.h"

namespace twinsift::platform {
namespace {

std::string trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return {};
  const size_t b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

// A value as QSettings writes it: plain, or in double quotes with C-like
// escapes; "@@" stands for a leading "@".
std::string unquote(const std::string& raw) {
  std::string v = trim(raw);
  if (v.rfind("@@", 0) == 0) return v.substr(1);
  if (v.empty() || v[0] != '"') return v;
  std::string out;
  for (size_t i = 1; i < v.size() && v[i] != '"'; ++i) {
    if (v[i] != '\\' || i + 1 >= v.size()) {
      out += v[i];
      continue;
    }
    switch (const char c = v[++i]) {
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      default: out += c; break;
    }
  }
  return out;
}

}  // namespace

std::string defaultsFilePath() { return XdgDirs::configHome() + "/Twinsift/Twinsift.conf"; }

void readIniDefaults(const std::string& filePath, DefaultsBackend& into) {
  bool general = true;  // keys before any section belong to it as well
  util::forEachLine(util::readTextFile(filePath).value_or(std::string()), [&](std::string_view line) {
    const std::string t = trim(std::string(line));
    if (t.empty() || t[0] == ';' || t[0] == '#') return;
    if (t[0] == '[') {
      general = t == "[General]";
      return;
    }
    const size_t eq = t.find('=');
    if (general && eq != std::string::npos) into.write(trim(t.substr(0, eq)), unquote(t.substr(eq + 1)));
  });
}

}  // namespace twinsift::platform
