// SPDX-License-Identifier: GPL-3.0-or-later
// Categories by extension: each list, case, and what no list names.
#include <gtest/gtest.h>

#include "dupengine/FileCategory.h"

using namespace twinsift::dup;

// The rows probe the edges of the lookup: upper and mixed case still match, "pdfx" shows that
// starting with a listed extension is not enough, "documents" that a category's own name is no
// extension, and an empty or non-UTF-8 string falls to kOthers.
TEST(FileCategory, ExtensionsLandInTheirListCaseIgnored) {
  struct Case {
    const char* extension;
    int code;
  };
  for (const Case& c : {Case{"pdf", kDocuments}, Case{"PDF", kDocuments}, Case{"Key", kDocuments},
                        Case{"mp3", kMusic}, Case{"aac", kMusic}, Case{"MKV", kVideos}, Case{"ogg", kVideos},
                        Case{"zip", kArchives}, Case{"tar.bz2", kArchives}, Case{"jpeg", kPictures},
                        Case{"eps", kPictures}, Case{"", kOthers}, Case{"so", kOthers}, Case{"pdfx", kOthers},
                        Case{"documents", kOthers}, Case{"\xe9t\xe9", kOthers}})
    EXPECT_EQ(categoryCodeForExtension(c.extension), c.code) << c.extension;
}
