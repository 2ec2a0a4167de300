// SPDX-License-Identifier: GPL-3.0-or-later
// Path helpers of the engine. Paths are byte strings: nothing here decodes.
#pragma once

#include <string>
#include <string_view>

namespace twinsift::dup {

// "a/b" + "c" -> "a/b/c"; "/" + "c" -> "/c".
std::string appendPathComponent(std::string_view folder, std::string_view name);
// The last component ("/a/b.txt" -> "b.txt"; trailing slashes ignored).
std::string lastPathComponent(std::string_view path);
// What follows the last "." of the last component ("b.tar.gz" -> "gz",
// "README" -> "", "file." -> "").
std::string pathExtension(std::string_view name);
// ASCII upper case (bytes above 0x7f unchanged).
std::string upperAscii(std::string_view text);
// Removes trailing slashes, except from "/" itself.
std::string withoutTrailingSlash(std::string_view path);

}  // namespace twinsift::dup
