// SPDX-License-Identifier: GPL-3.0-or-later
// What the Large File Finder screen asks of the main window.
#pragma once

#include <string>

namespace twinsift::large {

class ListFileViewControllerDelagate {
 public:
  virtual void listFileBackButtonAction() = 0;  // results page -> start page
  virtual void showDetailPage() = 0;            // start page -> results page
  // Toggles the shared preview of `path` (bytes as on disk).
  virtual void pereviewFileWithFileNodePath(const std::string& path) = 0;

 protected:
  ~ListFileViewControllerDelagate() = default;
};

}  // namespace twinsift::large
