// SPDX-License-Identifier: GPL-3.0-or-later
// The seven category rows of the duplicate results page, top to bottom: the
// title's text key, the image, and the category code of the groups the row
// shows. The screen's set-up makes the rows from this table; the results
// page finds each row's tree and title in it.
#pragma once

#include "dupscreen/SameFileDeleteViewController.h"

namespace twinsift::dupscreen {

struct CategoryRow {
  const char* title;
  const char* image;
  int code;  // 0: every group
};
inline constexpr CategoryRow kRows[SameFileDeleteViewController::kCategoryRows] = {
    {"All", "all", 0},           {"Documents", "ic_doc", 1}, {"Videos", "ic_video", 3}, {"Music", "ic_music", 2},
    {"Archives", "ic_archive", 4}, {"Pictures", "ic_pic", 5}, {"Others", "ic_other", 6},
};

}  // namespace twinsift::dupscreen
