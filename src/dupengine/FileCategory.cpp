// SPDX-License-Identifier: GPL-3.0-or-later
#include "dupengine/FileCategory.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace twinsift::dup {
namespace {

// Extension lists of the categories 1-5, in this order; an extension lands in the first that names it.
const std::unordered_map<std::string, int>& extensionCodes() {
  static const std::unordered_map<std::string, int> codes = [] {
    const std::vector<std::pair<int, std::vector<const char*>>> lists = {
        {kDocuments, {"doc", "docx", "xls", "xlsx", "mpp", "ppt", "pptx", "txt", "rtf", "pdf", "odt", "ott", "ods",
                      "odg", "odf", "odb", "odp", "htm", "html", "xml", "pages", "key"}},
        {kMusic, {"wav", "aiff", "au", "mp3", "midi", "wma", "acc", "ape", "ra", "aac"}},
        {kVideos, {"avi", "rmvb", "rm", "3gp", "3g2", "flv", "mpeg", "mpg", "qt", "qtm", "qtx", "mov", "mpe", "mp4",
                   "m4v", "mkv", "wmv", "ogg"}},
        {kArchives, {"zip", "rar", "tar", "tar.gz", "tar.bz2"}},
        {kPictures, {"bmp", "jpg", "png", "ico", "gif", "tiff", "jpeg", "tga", "exif", "fpx", "svg", "psd", "cdr",
                     "pcd", "dxf", "ufo", "eps"}},
    };
    std::unordered_map<std::string, int> m;
    for (const auto& [code, exts] : lists)
      for (const char* e : exts) m.emplace(e, code);  // emplace keeps the first list's code
    return m;
  }();
  return codes;
}

}  // namespace

int categoryCodeForExtension(std::string_view extension) {
  if (extension.empty() || extension.size() > 8) return kOthers;
  std::string lower(extension);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  auto it = extensionCodes().find(lower);
  return it == extensionCodes().end() ? kOthers : it->second;
}

}  // namespace twinsift::dup
