// SPDX-License-Identifier: GPL-3.0-or-later
// The update descriptor and the local build number, both property lists.
//
// The descriptor is a dictionary of strings: "VersionCheck" (the newest
// build, a 32-bit integer written as text), "Version" (the version text
// shown to the user) and "1".."N", the feature lines. Any other entry counts
// towards N, so the lines are looked up for the numbers 1 to N, N being the
// number of entries besides the two named ones; a number that is missing or
// whose value is not text is skipped.
//
// Only XML property lists are read from the network: a binary one (or any
// other bytes, an HTML page for instance) is refused. Qt-free.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace twinsift::update {

struct FeatureLine {
  int number = 0;  // its key, 1..N
  std::string text;
};

struct UpdateDescriptor {
  int32_t build = 0;
  std::string version;
  std::vector<FeatureLine> lines;  // by number
};

// A parse that says why it failed.
template <typename T>
struct Parsed {
  std::optional<T> value;
  std::string error;  // empty on success
};

// `bytes`: the body the server sent.
Parsed<UpdateDescriptor> parseDescriptor(std::string_view bytes);

// The "VersionCheck" entry of the build's own property list (any property
// list format); fails when the list, the entry or a valid number is missing.
Parsed<int32_t> parseLocalBuildNumber(std::string_view bytes);

// "123" (blanks around it allowed) as a 32-bit integer; nullopt for
// anything else ("", "12abc", "1e3", out of range).
std::optional<int32_t> parseBuildNumberText(std::string_view text);

}  // namespace twinsift::update
