// SPDX-License-Identifier: GPL-3.0-or-later
#include "dupengine/ResultExport.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "dupengine/SimpleNodeData.h"

namespace twinsift::dup {
namespace {

// Turns the result tree into JSON or CSV text and hands it in pieces to a sink. Both writers walk
// two levels, groups and then their leaves, and take each level from ordered(), which sorts a copy
// of the child list so the tree keeps the order the outline gave it. Text goes through jsonString
// or csvField and dates through isoTime into one string. That string is passed on and cleared
// between groups once it exceeds kChunk, and the rest goes out at the end.
constexpr size_t kChunk = 1u << 20;

// Length of the valid UTF-8 sequence at s[i], or 0.
size_t utf8Length(const std::string& s, size_t i) {
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  size_t n;
  uint32_t cp;
  if (c < 0x80) return 1;
  // 0xC0 and 0xC1 are refused because they could only start overlong forms of ASCII, and 0xF5 and
  // above because they would lie past U+10FFFF.
  if (c >= 0xC2 && c <= 0xDF) n = 2, cp = c & 0x1F;
  else if (c >= 0xE0 && c <= 0xEF) n = 3, cp = c & 0x0F;
  else if (c >= 0xF0 && c <= 0xF4) n = 4, cp = c & 0x07;
  else return 0;
  // A sequence cut off by the end of the string is invalid, and this check keeps the loop below
  // from reading past it.
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: E2 82 AC starts with cp = 2, becomes 0x82 and ends as
    // 0x20AC.
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  if ((n == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
    return 0;
  return n;
}

std::string isoTime(const FileTime& t) {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
  time_t secs = static_cast<time_t>(ns / 1000000000);
  long frac = static_cast<long>(ns % 1000000000);
  // Division truncates toward zero, so times before 1970 give a negative remainder. One nanosecond
  // before the epoch is secs 0, frac -1, corrected to -1 and 999999999, which prints as
  // 23:59:59.999999999.
  if (frac < 0) frac += 1000000000, --secs;
  struct tm tm;
  gmtime_r(&secs, &tm);
  char buf[64];
  size_t len = std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
  // Starts at the terminator strftime left, so the fraction continues the same string; %09ld keeps
  // leading zeros.
  std::snprintf(buf + len, sizeof buf - len, ".%09ldZ", frac);
  return buf;
}

// The cast is unchecked: every node passed here must hold a non-null SimpleNodeData.
const SimpleNodeData& dataOf(const TreeNode& node) { return static_cast<const SimpleNodeData&>(*node.nodeData()); }

using Nodes = std::vector<std::shared_ptr<TreeNode>>;

// The children of `node` in the order the text lists them.
Nodes ordered(const TreeNode& node, bool largestFirst) {
  Nodes out = node.children();
  std::stable_sort(out.begin(), out.end(), [largestFirst](const auto& a, const auto& b) {
    const SimpleNodeData& x = dataOf(*a);
    const SimpleNodeData& y = dataOf(*b);
    // Only groups are ordered by size; equal sizes, and all leaves, fall through to searchOrder.
    if (largestFirst && x.fileSize != y.fileSize) return x.fileSize > y.fileSize;
    return x.searchOrder < y.searchOrder;
  });
  return out;
}

}  // namespace

std::string jsonString(const std::string& s) {
  std::string out = "\"";
  static const char* hex = "0123456789abcdef";
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n = utf8Length(s, i);
    if (n == 0) {
      out += "\\udc";
      out += hex[c >> 4];
      out += hex[c & 15];
      ++i;
    } else if (n > 1) {
      out.append(s, i, n);
      i += n;
    } else {
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
          if (c < 0x20 || c == 0x7f) {
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 15];
          } else {
            out += static_cast<char>(c);
          }
      }
      ++i;
    }
  }
  out += "\"";
  return out;
}

std::string csvField(std::string_view s) {
  if (s.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(s);
  std::string out = "\"";
  for (char c : s) {
    // An inner quote is written twice: a"b becomes "a""b".
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

void writeResultsJson(const SimpleTreeNode* root, const ExportSink& write) {
  std::string out = "[";
  bool firstGroup = true;
  if (root) {
    for (const auto& group : ordered(*root, true)) {
      const SimpleNodeData& g = dataOf(*group);
      out += firstGroup ? "\n" : ",\n";
      firstGroup = false;
      out += "  {\"name\": " + jsonString(g.name) + ", \"extension\": " + jsonString(g.extendName) +
             ", \"size\": " + std::to_string(g.fileSize) + ", \"files\": [";
      bool firstLeaf = true;
      for (const auto& leaf : ordered(*group, false)) {
        const SimpleNodeData& l = dataOf(*leaf);
        out += firstLeaf ? "\n" : ",\n";
        firstLeaf = false;
        out += "    {\"path\": " + jsonString(l.name) + ", \"size\": " + std::to_string(l.fileSize);
        if (l.ModificationDate) out += ", \"mtime\": \"" + isoTime(*l.ModificationDate) + "\"";
        if (!l.otherNames.empty()) {
          out += ", \"links\": [";
          for (size_t i = 0; i < l.otherNames.size(); ++i) out += (i ? ", " : "") + jsonString(l.otherNames[i]);
          out += "]";
        }
        if (l.reference) out += ", \"reference\": true";
        out += "}";
      }
      out += "\n  ]}";
      if (out.size() > kChunk) {
        write(out);
        out.clear();
      }
    }
  }
  out += firstGroup ? "]\n" : "\n]\n";
  // Runs even when nothing was listed, so a null root still yields "[]" and a line feed.
  write(out);
}

void writeResultsCsv(const SimpleTreeNode* root, const ExportSink& write) {
  std::string out = "group,name,extension,path,size,mtime,reference,links\r\n";
  size_t number = 0;
  if (root) {
    for (const auto& group : ordered(*root, true)) {
      const SimpleNodeData& g = dataOf(*group);
      // The group columns are built once and repeated on the line of each copy.
      const std::string head = std::to_string(++number) + "," + csvField(g.name) + "," + csvField(g.extendName) + ",";
      for (const auto& leaf : ordered(*group, false)) {
        const SimpleNodeData& l = dataOf(*leaf);
        std::string links;
        // With two or more links the line feed between them makes csvField quote the field, so
        // they stay in one CSV record.
        for (size_t i = 0; i < l.otherNames.size(); ++i) links += (i ? "\n" : "") + l.otherNames[i];
        out += head + csvField(l.name) + "," + std::to_string(l.fileSize) + "," +
               (l.ModificationDate ? isoTime(*l.ModificationDate) : std::string()) + "," +
               (l.reference ? "yes" : "") + "," + csvField(links) + "\r\n";
      }
      if (out.size() > kChunk) {
        write(out);
        out.clear();
      }
    }
  }
  write(out);
}

}  // namespace twinsift::dup
