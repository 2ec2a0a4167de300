// SPDX-License-Identifier: GPL-3.0-or-later
// What the Duplicate File Finder screen asks of the main window: page
// changes of its tab and the preview of a file.
#pragma once

#include <string>

namespace twinsift::dupscreen {

class SameFileDeleteViewControllerDelegate {
 public:
  virtual void changeToProgressView() = 0;  // start page -> progress page
  virtual void changeToDetailView() = 0;    // progress page -> results page
  virtual void backButtonAction() = 0;      // results (or progress) page -> start page
  // Toggles the shared preview of `path` (bytes as on disk).
  virtual void pereviewFileWithFileNodePath(const std::string& path) = 0;

 protected:
  ~SameFileDeleteViewControllerDelegate() = default;
};

}  // namespace twinsift::dupscreen
