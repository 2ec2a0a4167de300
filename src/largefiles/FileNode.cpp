// SPDX-License-Identifier: GPL-3.0-or-later
#include "largefiles/FileNode.h"

#include "removal/SystemFolder.h"

namespace twinsift::large {

std::string FileNode::path() const {
  if (m_flags & kIsChosen) return std::string(m_father->name());
  // Collect the chain up to the anchor, then join from the top.
  const FileNode* chain[256];
  std::vector<const FileNode*> deep;
  size_t depth = 0, length = 0;
  const FileNode* n = this;
  for (; !(n->m_flags & kAnchor); n = n->m_father) {
    if (depth < 256)
      chain[depth] = n;
    else
      deep.push_back(n);
    ++depth;
    length += n->m_nameLength + 1;
  }
  const std::string_view root = n->name();
  std::string out;
  out.reserve(root.size() + length);
  out.append(root);
  for (size_t i = depth; i-- > 0;) {
    const FileNode* part = i < 256 ? chain[i] : deep[i - 256];
    if (out.empty() || out.back() != '/') out.push_back('/');
    out.append(part->name());
  }
  return out;
}

std::string FileNode::displayName() const {
  std::string p = path();
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  const size_t slash = p.rfind('/');
  if (slash == std::string::npos || p.size() == 1) return p;
  return p.substr(slash + 1);
}

bool FileNode::isSystemFile() const { return removal::SystemFolder::isSystemFileWithFilePath(path()); }

bool FileNode::isPackage() const {
  const std::string_view n = name();
  return n.ends_with(".app") || n.ends_with(".framework");
}

}  // namespace twinsift::large
