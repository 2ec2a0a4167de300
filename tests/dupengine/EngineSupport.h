// SPDX-License-Identifier: GPL-3.0-or-later
// Small helpers of the engine suites: run the walk or a whole search over a
// temporary folder and read back paths.
#pragma once

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "dupengine/DuplicateFilesOpt.h"
#include "dupengine/duplicateFind.h"
#include "dupengine/getFileList.h"

namespace twinsift::test {

// n bytes of deterministic noise: the same seed and length give the same file.
inline std::string randomText(size_t n, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::string s(n, '\0');
  for (size_t i = 0; i < n; i += 8) {
    uint64_t r = rng();
    std::memcpy(s.data() + i, &r, std::min<size_t>(8, n - i));
  }
  return s;
}


struct Walk {
  bool ok = false;
  std::vector<std::string> files;    // candidate paths in walk order
  std::vector<std::string> bundles;  // bundle paths
  bool widened = false;              // went on with more threads than CPUs
};
inline Walk walk(const std::string& folder, bool hidden = true, bool system = true, uint64_t limit = 0) {
  dup::getFileList list;
  list.m_bSearchHiddenFile = hidden;
  list.m_bSearchSystemDirectory = system;
  std::vector<dup::FileItemPtr> items;
  Walk w;
  w.ok = list.getListAtPath(folder, items, w.bundles, limit);
  w.widened = list.widened();
  for (const auto& i : items) w.files.push_back(i->filePathName);
  return w;
}

using Groups = std::vector<std::vector<std::string>>;

// The engine's file groups ([m1, ..., mk, R] each).
inline Groups engineGroups(const std::string& folder, bool hidden = true) {
  dup::duplicateFind engine;
  engine.setSearchOption(hidden, true);
  engine.searchDuplicateFileAtPath(folder, 0);
  std::vector<dup::FileItemPtr> items;
  std::vector<size_t> sizes;
  engine.getAllDuplicateFile(items, &sizes);
  Groups out;
  size_t at = 0;
  for (size_t n : sizes) {
    out.emplace_back();
    for (size_t i = 0; i < n; ++i) out.back().push_back(items[at + i]->filePathName);
    at += n;
  }
  return out;
}

// The leaves of the result tree, group by group (bundle groups first).
inline Groups treeGroups(const std::string& folder, bool hidden = true, std::vector<std::string>* names = nullptr) {
  dup::DuplicateFilesOpt search;
  dup::_SEARCH_OPTION option;
  option.bSearchHiddenFile = hidden;
  search.setSearchOption(&option);
  search.beginSearchAtPath(folder, 0);
  std::shared_ptr<dup::SimpleTreeNode> root;
  Groups out;
  if (!search.getDuplicateFiles(root)) return out;
  for (const auto& g : root->children()) {
    if (names) names->push_back(std::static_pointer_cast<dup::SimpleNodeData>(g->nodeData())->name);
    out.emplace_back();
    for (const auto& l : g->children())
      out.back().push_back(std::static_pointer_cast<dup::SimpleNodeData>(l->nodeData())->name);
  }
  return out;
}

}  // namespace twinsift::test
