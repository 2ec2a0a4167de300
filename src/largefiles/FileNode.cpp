// SPDX-License-Identifier: GPL-3.0-or-later
#include "largefiles/FileNode.h"

#include <sys/sysmacros.h>

#include "removal/SystemFolder.h"

namespace twinsift::large {

// Packs what a scan saw of an entry into the node's small fields and rebuilds identities and paths
// from them on demand. record() and identity() mirror each other, so their bit layouts must change
// together. path() climbs the father links to the anchor, which holds the chosen path;
// displayName() and isSystemFile() build on it.
const std::vector<FileNode*> FileNode::kNoChildren;

void FileNode::record(const removal::ItemIdentity& id) {
  if (!id.known) return;
  // The kernel keeps a device number in 32 bits: 12 of major, 20 of minor.
  const auto dev = static_cast<dev_t>(id.dev);
  // Major 8, minor 1 becomes 0x800001.
  m_dev = (static_cast<uint32_t>(major(dev)) << 20) | (static_cast<uint32_t>(minor(dev)) & 0xFFFFF);
  m_ino = id.ino;
  // A regular file's 0x8000 is kept as 8, which leaves 0 free to mean nothing recorded.
  m_type = static_cast<uint8_t>(id.type >> 12);
  // A folder's m_size is the running sum of its entries; st_size would overwrite it.
  if (id.type != S_IFDIR) m_size = id.size;
  m_mtimeNs = id.mtimeNs;
  m_ctimeNs = id.ctimeNs;
}

removal::ItemIdentity FileNode::identity() const {
  removal::ItemIdentity id;
  if (!m_type) return id;
  id.known = true;
  id.dev = static_cast<uint64_t>(makedev(m_dev >> 20, m_dev & 0xFFFFF));
  id.ino = m_ino;
  id.type = static_cast<uint32_t>(m_type) << 12;
  id.size = id.type == S_IFDIR ? 0 : m_size;
  id.mtimeNs = m_mtimeNs;
  id.ctimeNs = m_ctimeNs;
  return id;
}

std::string FileNode::path() const {
  // The anchor's name is already the full path of the chosen file, so nothing is joined to it.
  if (m_flags & kIsChosen) return std::string(m_father->name());
  // Collect the chain up to the anchor, then join from the top.
  const FileNode* chain[256];
  // Takes the levels from 256 on, so that usual depths need no heap memory for the chain.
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
