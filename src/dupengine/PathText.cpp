// SPDX-License-Identifier: GPL-3.0-or-later
#include "dupengine/PathText.h"

namespace twinsift::dup {

std::string appendPathComponent(std::string_view folder, std::string_view name) {
  std::string out(folder);
  // An empty folder gets the slash as well: "" and "a" give "/a".
  if (out.empty() || out.back() != '/') out += '/';
  out += name;
  return out;
}

std::string withoutTrailingSlash(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return std::string(path);
}

std::string lastPathComponent(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  // Without this case the root would give an empty name, as nothing follows its slash.
  if (path == "/") return "/";
  size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string pathExtension(std::string_view name) {
  std::string last = lastPathComponent(name);
  // Searching only the last component keeps dots of parent folders out: "a.b/c" has no extension.
  // A leading dot counts, so ".rc" gives "rc".
  size_t dot = last.rfind('.');
  return dot == std::string::npos ? std::string() : last.substr(dot + 1);
}

std::string upperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // Bytes outside a-z, those of UTF-8 sequences included, pass unchanged.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

}  // namespace twinsift::dup
