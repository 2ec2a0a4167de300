// SPDX-License-Identifier: GPL-3.0-or-later
#include "dupengine/FileCategory.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace twinsift::dup {
namespace {

// Extension lists of the categories 1-5, in this order; an extension lands in the first that names it.
struct Entry {
  uint64_t key;  // the extension's bytes, lower case, packed (see pack())
  int code;
};

constexpr size_t kLongest = 7;  // "tar.bz2"

// Up to 7 bytes of lower-case extension and its length in one word: the map
// colours a million files at a time, so the lookup compares integers.
uint64_t pack(std::string_view extension) {
  uint64_t key = extension.size();
  for (size_t i = 0; i < extension.size(); ++i) {
    char c = extension[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    key |= static_cast<uint64_t>(static_cast<unsigned char>(c)) << (8 * (i + 1));
  }
  return key;
}

const std::vector<Entry>& table() {
  static const std::vector<Entry> sorted = [] {
    const std::vector<std::pair<int, std::vector<std::string_view>>> lists = {
        {kDocuments, {"doc", "docx", "xls", "xlsx", "mpp", "ppt", "pptx", "txt", "rtf", "pdf", "odt", "ott", "ods",
                      "odg", "odf", "odb", "odp", "htm", "html", "xml", "pages", "key"}},
        {kMusic, {"wav", "aiff", "au", "mp3", "midi", "wma", "acc", "ape", "ra", "aac"}},
        {kVideos, {"avi", "rmvb", "rm", "3gp", "3g2", "flv", "mpeg", "mpg", "qt", "qtm", "qtx", "mov", "mpe", "mp4",
                   "m4v", "mkv", "wmv", "ogg"}},
        {kArchives, {"zip", "rar", "tar", "tar.gz", "tar.bz2"}},
        {kPictures, {"bmp", "jpg", "png", "ico", "gif", "tiff", "jpeg", "tga", "exif", "fpx", "svg", "psd", "cdr",
                     "pcd", "dxf", "ufo", "eps"}},
    };
    std::vector<Entry> out;
    for (const auto& [code, exts] : lists)
      for (std::string_view e : exts) out.push_back({pack(e), code});
    // Stable: among equal extensions the first list's stays first.
    std::stable_sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
    return out;
  }();
  return sorted;
}

}  // namespace

int categoryCodeForExtension(std::string_view extension) {
  if (extension.empty() || extension.size() > kLongest) return kOthers;
  const uint64_t key = pack(extension);
  const auto& t = table();
  auto it = std::lower_bound(t.begin(), t.end(), key, [](const Entry& e, uint64_t k) { return e.key < k; });
  return it != t.end() && it->key == key ? it->code : kOthers;
}

}  // namespace twinsift::dup
