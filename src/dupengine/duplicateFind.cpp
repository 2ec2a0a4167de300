// SPDX-License-Identifier: GPL-3.0-or-later
#include "dupengine/duplicateFind.h"

namespace twinsift::dup {

duplicateFind::duplicateFind() = default;
duplicateFind::~duplicateFind() = default;

void duplicateFind::setSearchOption(bool hidden, bool system) {
  m_bSearchHiddenFile = hidden;
  m_bSearchSystemDirectory = system;
}

void duplicateFind::searchDuplicateFileAtPath(const std::string& path, uint64_t limit) {
  m_path = path;
  m_limittedSize = limit;
}

uint64_t duplicateFind::getProgress() { return (m_iAppProgress + m_iProgress) / 2; }

std::string duplicateFind::getCurrentSearchPath() {
  std::lock_guard lock(m_mutex);
  return m_CurrentSearchPath;
}

void duplicateFind::stopSearch() { m_Stop = true; }

bool duplicateFind::getAllDuplicateFile(std::vector<FileItemPtr>& out, std::vector<size_t>* sizes) const {
  out.insert(out.end(), m_newFileArray.begin(), m_newFileArray.end());
  if (sizes) sizes->insert(sizes->end(), m_newGroupSizes.begin(), m_newGroupSizes.end());
  return true;
}

bool duplicateFind::getAllAppDuplicateDir(std::vector<std::vector<AppItemPtr>>& out) const {
  out.insert(out.end(), m_allAppArray.begin(), m_allAppArray.end());
  return true;
}

bool duplicateFind::getDuplicateApp(const std::vector<std::string>&) { return false; }
bool duplicateFind::_searchDuplicateFile() { return false; }
void duplicateFind::setCurrent(const std::string& path) {
  std::lock_guard lock(m_mutex);
  m_CurrentSearchPath = path;
}

}  // namespace twinsift::dup
