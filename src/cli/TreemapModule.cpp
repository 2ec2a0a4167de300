// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/TreemapModule.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include "largefiles/FileTree.h"
#include "treemap/TreemapImage.h"

namespace {
void copyError(const std::string& text, char* error, size_t errorSize) {
  if (!error || errorSize == 0) return;
  const size_t n = std::min(text.size(), errorSize - 1);
  std::memcpy(error, text.data(), n);
  error[n] = '\0';
}
}  // namespace

extern "C" __attribute__((visibility("default"))) int twinsift_treemap_write_png(const void* tree, const char* file,
                                                                                 int width, int height, char* error,
                                                                                 size_t errorSize) {
  try {
    const auto& owner = *static_cast<const std::shared_ptr<twinsift::large::FileTree>*>(tree);
    std::string reason;
    if (twinsift::treemap::writeTreemapPng(owner, file, width, height, reason)) return 1;
    copyError(reason, error, errorSize);
  } catch (const std::exception& e) {
    copyError(e.what(), error, errorSize);
  } catch (...) {
    copyError("the map painter failed", error, errorSize);
  }
  return 0;
}
