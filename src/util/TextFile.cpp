// SPDX-License-Identifier: GPL-3.0-or-later
#include "util/TextFile.h"

#include <cstdio>

namespace twinsift::util {

std::optional<std::string> readTextFile(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "re");
  if (!f) return std::nullopt;
  std::string text;
  char buf[8192];
  for (size_t got; (got = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, got);
  std::fclose(f);
  return text;
}

std::string firstLine(const std::string& path) {
  const std::string text = readTextFile(path).value_or(std::string());
  return text.substr(0, text.find('\n'));
}

}  // namespace twinsift::util
