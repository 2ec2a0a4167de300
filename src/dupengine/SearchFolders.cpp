// SPDX-License-Identifier: GPL-3.0-or-later
#include "dupengine/SearchFolders.h"

#include "platform/FileSystems.h"

namespace twinsift::dup {
namespace {

// Answers which chosen folders need walking and whether a found file belongs to a reference
// folder. The constructor trims each path and stores its real path at the same index in m_real, so
// the two lists must stay parallel. The other queries compare these strings through isInside.
std::string trimmed(std::string p) {
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

}  // namespace

SearchFolders::SearchFolders(std::vector<SearchFolder> folders) : m_folders(std::move(folders)) {
  for (auto& f : m_folders) {
    f.path = trimmed(f.path);
    m_real.push_back(platform::realPath(f.path));
  }
}

bool SearchFolders::isInside(const std::string& path, const std::string& folder) {
  if (folder.empty() || path.size() < folder.size() || path.compare(0, folder.size(), folder) != 0) return false;
  // The prefix must end at a component boundary: "/a/bc" is not inside "/a/b". "/" already ends in
  // its slash, so it needs its own case.
  return path.size() == folder.size() || folder == "/" || path[folder.size()] == '/';
}

std::vector<std::string> SearchFolders::walkRoots() const {
  std::vector<std::string> roots;
  for (size_t i = 0; i < m_folders.size(); ++i) {
    const std::string& mine = m_real[i].empty() ? m_folders[i].path : m_real[i];
    bool covered = false;
    // Equal length after isInside means equal paths. For two entries "/a", the first sees j = 1
    // and stays, the second sees j = 0 and is dropped.
    for (size_t j = 0; j < m_folders.size() && !covered; ++j) {
      if (j == i) continue;
      const std::string& other = m_real[j].empty() ? m_folders[j].path : m_real[j];
      if (!isInside(mine, other)) continue;
      // The same folder twice: the first one is walked.
      covered = mine.size() != other.size() || j < i;
    }
    if (!covered) roots.push_back(m_folders[i].path);
  }
  return roots;
}

bool SearchFolders::isReference(const std::string& path, const std::string& realPath) const {
  for (size_t i = 0; i < m_folders.size(); ++i) {
    if (!m_folders[i].reference) continue;
    if (isInside(path, m_folders[i].path)) return true;
    const std::string& where = realPath.empty() ? path : realPath;
    if (!m_real[i].empty() && isInside(where, m_real[i])) return true;
  }
  return false;
}

bool SearchFolders::hasReference() const {
  for (const auto& f : m_folders)
    if (f.reference) return true;
  return false;
}

}  // namespace twinsift::dup
