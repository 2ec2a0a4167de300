// SPDX-License-Identifier: GPL-3.0-or-later
// The categories files are filed into by their extension: the duplicate
// results' category rows and the Large File Finder's map colours.
#pragma once

#include <string_view>

namespace twinsift::dup {

// Category codes.
enum FileCategory : int {
  kDocuments = 1,
  kMusic = 2,
  kVideos = 3,
  kArchives = 4,
  kPictures = 5,
  kOthers = 6,
};

// The category of an extension without its dot, ASCII case ignored: the
// first of Documents, Music, Videos, Archives, Pictures whose list names it,
// else Others.
int categoryCodeForExtension(std::string_view extension);

}  // namespace twinsift::dup
