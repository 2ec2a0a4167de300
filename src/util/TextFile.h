// SPDX-License-Identifier: GPL-3.0-or-later
// Small files read whole with stdio, and split in lines as std::getline does.
//
// Not with the C++ file streams: those bring the C++ library's locale
// machinery into the command-line tool (its code, what it sets up at start,
// its tables the loader relocates), for a few configuration and /proc files.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace twinsift::util {

// The bytes of the file at path; nullopt when it cannot be opened (errno
// says why); what could be read when a read fails part-way.
std::optional<std::string> readTextFile(const std::string& path);

// f(line) for each line of text, without its '\n', as std::getline gives
// them: a last line without '\n' too, no empty one after a final '\n'.
template <typename F>
void forEachLine(std::string_view text, F&& f) {
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    f(text.substr(at, end - at));
    at = end + 1;
  }
}

// The first line of the file at path ("" when it cannot be read).
std::string firstLine(const std::string& path);

}  // namespace twinsift::util
