// SPDX-License-Identifier: GPL-3.0-or-later
// The removal suites' view of a real search: its groups as the removal takes
// them, and a rewrite of a file after the search.
#pragma once

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "dupengine/DuplicateFilesOpt.h"
#include "dupengine/RemovalCopy.h"
#include "removal/DuplicateRemover.h"

namespace twinsift::test {

using removal::DuplicateRemover;

// The search's groups, as the removal takes them.
inline std::vector<DuplicateRemover::Group> search(const std::string& folder) {
  twinsift::dup::DuplicateFilesOpt opt;
  twinsift::dup::_SEARCH_OPTION option;
  option.bSearchHiddenFile = true;
  opt.setSearchOption(&option);
  opt.beginSearchAtPath(folder, 0);
  std::shared_ptr<twinsift::dup::SimpleTreeNode> root;
  std::vector<DuplicateRemover::Group> groups;
  if (!opt.getDuplicateFiles(root)) return groups;
  for (const auto& g : root->children()) {
    groups.emplace_back();
    for (const auto& l : g->children())
      groups.back().push_back(
          twinsift::dup::copyForRemoval(*std::static_pointer_cast<twinsift::dup::SimpleNodeData>(l->nodeData())));
  }
  return groups;
}

// Overwrites the start of a file in place (same size). File times tick in
// jiffies, so a rewrite right after the search could keep them: the
// modification time is set a second on, as any later rewrite would have it.
inline void rewrite(const std::string& path, const std::string& text) {
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0) << path;
  FILE* f = std::fopen(path.c_str(), "r+");
  ASSERT_NE(f, nullptr) << path;
  std::fputs(text.c_str(), f);
  std::fclose(f);
  const timespec times[2] = {st.st_atim, {st.st_mtim.tv_sec + 1, st.st_mtim.tv_nsec}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

}  // namespace twinsift::test
