// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/UpdateDescriptor.h"

#include <plist/plist.h>

#include <charconv>
#include <memory>

namespace twinsift::update {
namespace {

using PlistPtr = std::unique_ptr<void, void (*)(plist_t)>;

// The null test lets callers pass a lookup result straight in, so a missing key and a value of
// another type both give nullopt. The characters still belong to libplist; the copy outlives the
// tree that the parse functions free on return.
std::optional<std::string> stringValue(plist_t node) {
  if (!node || plist_get_node_type(node) != PLIST_STRING) return std::nullopt;
  uint64_t length = 0;
  const char* p = plist_get_string_ptr(node, &length);
  if (!p) return std::nullopt;
  return std::string(p, static_cast<size_t>(length));
}

// The build number of a dictionary's "VersionCheck": text, or an integer
// where the list stores one as such.
std::optional<int32_t> buildNumber(plist_t dict) {
  plist_t node = plist_dict_get_item(dict, "VersionCheck");
  if (!node) return std::nullopt;
  if (plist_get_node_type(node) == PLIST_UINT) {
    uint64_t v = 0;
    plist_get_uint_val(node, &v);
    // libplist keeps negative integers as their two's complement.
    const auto s = static_cast<int64_t>(v);
    // The range is checked in 64 bits, before narrowing: 2,147,483,648 is refused instead of
    // wrapping to a negative build, while a stored -1 comes back from the cast as -1 and passes.
    if (s < INT32_MIN || s > INT32_MAX) return std::nullopt;
    return static_cast<int32_t>(s);
  }
  if (auto text = stringValue(node)) return parseBuildNumberText(*text);
  return std::nullopt;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Looks at the opening bytes only: an HTML page that begins with an XML declaration passes here
// and is left to the checks after parsing. The byte-order mark and blanks are dropped from this
// local view; the parser gets the body as received.
bool looksLikeXmlPlist(std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  bytes = trimmed(bytes);
  return bytes.substr(0, 5) == "<?xml" || bytes.substr(0, 15) == "<!DOCTYPE plist" || bytes.substr(0, 6) == "<plist";
}

}  // namespace

std::optional<int32_t> parseBuildNumberText(std::string_view text) {
  text = trimmed(text);
  // std::from_chars takes neither leading blanks nor a plus sign, so both go first: " +42 "
  // becomes "42".
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  int32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // An error code alone would let "12abc" through as 12; the parse must also have stopped at the
  // end of the text.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

Parsed<UpdateDescriptor> parseDescriptor(std::string_view bytes) {
  if (bytes.empty()) return {std::nullopt, "empty body"};
  if (bytes.size() >= 6 && bytes.substr(0, 6) == "bplist") return {std::nullopt, "a binary property list"};
  if (!looksLikeXmlPlist(bytes)) return {std::nullopt, "not an XML property list"};
  plist_t root = nullptr;
  plist_from_xml(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
  if (!root) return {std::nullopt, "a malformed property list"};
  PlistPtr guard(root, plist_free);
  if (plist_get_node_type(root) != PLIST_DICT) return {std::nullopt, "the property list is not a dictionary"};

  UpdateDescriptor d;
  const auto build = buildNumber(root);
  if (!build) return {std::nullopt, "no valid \"VersionCheck\""};
  d.build = *build;
  const auto version = stringValue(plist_dict_get_item(root, "Version"));
  if (!version || version->empty()) return {std::nullopt, "no \"Version\" text"};
  d.version = *version;

  uint32_t others = plist_dict_get_size(root);
  others -= 2;  // "VersionCheck" and "Version" are both present here
  // With "VersionCheck", "Version", "1", "3" and "note" the size is 5, so 1 to 3 are tried: 2 is
  // skipped and the lines come out as 1 and 3, ascending whatever order the dictionary has.
  for (uint32_t i = 1; i <= others; ++i) {
    if (auto text = stringValue(plist_dict_get_item(root, std::to_string(i).c_str())))
      d.lines.push_back({static_cast<int>(i), std::move(*text)});
  }
  return {std::move(d), {}};
}

Parsed<int32_t> parseLocalBuildNumber(std::string_view bytes) {
  if (bytes.empty()) return {std::nullopt, "the build's property list is missing"};
  plist_t root = nullptr;
  // plist_from_memory() detects the format itself, so a binary list is accepted here, unlike in
  // parseDescriptor().
  plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
  if (!root) return {std::nullopt, "the build's property list is malformed"};
  PlistPtr guard(root, plist_free);
  if (plist_get_node_type(root) != PLIST_DICT) return {std::nullopt, "the build's property list is not a dictionary"};
  const auto build = buildNumber(root);
  if (!build) return {std::nullopt, "the build's property list has no valid \"VersionCheck\""};
  return {*build, {}};
}

}  // namespace twinsift::update
