// SPDX-License-Identifier: GPL-3.0-or-later
// The map painter of large --treemap, a module of its own (twinsift-treemap.so)
// that brings Qt Gui: the tool opens it only when a map is asked for, so that
// no other run of twinsift-cli loads Qt. The module and the tool come from one
// build, so the tree crosses as the C++ object it is; exceptions do not cross.
#pragma once

#include <cstddef>

namespace twinsift::cli {
// The module's file name, beside the tool in a build tree or in the installed
// module folder (build::kModuleDir).
inline constexpr const char* kTreemapModule = "twinsift-treemap.so";
// Its entry point, looked up with dlsym.
inline constexpr const char* kTreemapEntry = "twinsift_treemap_write_png";
}  // namespace twinsift::cli

extern "C" {
// Draws the finished tree (a const std::shared_ptr<twinsift::large::FileTree>*)
// into the PNG file `file` of width × height pixels; 1 when written, else 0
// with the reason in `error` (NUL-terminated, cut to errorSize bytes).
typedef int (*TwinsiftTreemapWritePng)(const void* tree, const char* file, int width, int height, char* error,
                                       size_t errorSize);
int twinsift_treemap_write_png(const void* tree, const char* file, int width, int height, char* error,
                               size_t errorSize);
}
