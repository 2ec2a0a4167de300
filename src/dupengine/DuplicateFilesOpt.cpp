// SPDX-License-Identifier: GPL-3.0-or-later
#include "dupengine/DuplicateFilesOpt.h"

#include <algorithm>
#include <cinttypes>

#include "dupengine/ContentGrouper.h"
#include "dupengine/DupLog.h"
#include "dupengine/ParallelFor.h"
#include "dupengine/ScratchBuffer.h"
#include "dupengine/PathText.h"
#include "dupengine/duplicateFind.h"

namespace twinsift::dup {

// Runs one duplicate search through an engine and turns the engine's flat result lists into a
// tree. Options, hook and exclusions are kept here and handed to the engine when the search
// begins, so they must be set before. The mutex covers the engine pointer and the current path but
// is not held during the search itself, which lets other threads ask for progress or stop it. Once
// the search has returned, getDuplicateFiles builds the bundle groups first and the file groups
// after them.
DuplicateFilesOpt::DuplicateFilesOpt() = default;
DuplicateFilesOpt::~DuplicateFilesOpt() = default;

void DuplicateFilesOpt::setSearchOption(const _SEARCH_OPTION* option) {
  // A null option leaves both flags as they were.
  if (!option) return;
  m_bSearchHiddenFile = option->bSearchHiddenFile != 0;
  m_bSearchSystemDirectory = option->bSearchSystemDirectory != 0;
}

void DuplicateFilesOpt::beginSearchAtPath(const std::string& path, uint64_t limitSize) {
  beginSearchInFolders(SearchFolders({{path, false}}), limitSize);
}

void DuplicateFilesOpt::beginSearchInFolders(const SearchFolders& folders, uint64_t limitSize) {
  // The first folder stands for the whole search in the log and as the initial current path; an
  // empty list gives an empty path.
  const std::string path = folders.folders().empty() ? std::string() : folders.folders().front().path;
  std::shared_ptr<duplicateFind> engine;
  {
    std::lock_guard lock(m_mutex);
    // The engine stays set after its search has ended, which is what limits the object to one
    // search. Test and creation share one lock, so two threads cannot both start.
    if (m_findDuplicate) {
      DUP_NOTE(" error need reinit");
      return;
    }
    DUP_NOTE(" -INFO:search Path:%s  limitedsize:%" PRIu64, path.c_str(), limitSize);
    m_CurrentSearchPath = path;
    engine = std::make_shared<duplicateFind>();
    engine->setSearchOption(m_bSearchHiddenFile, m_bSearchSystemDirectory);
    engine->setWalkedHook(m_walkedHook);
    engine->setExclusions(m_exclusions);
    // Stored only after it is configured, so other threads never get an engine without its
    // options.
    m_findDuplicate = engine;
  }
  // Starts at 1 because the first folder is already in the log.
  for (size_t i = 1; i < folders.folders().size(); ++i)
    DUP_NOTE(" -INFO:search Path:%s%s", folders.folders()[i].path.c_str(),
             folders.folders()[i].reference ? " (reference)" : "");
  // Called without the lock: the search lasts long, and progress, current path and stop all need
  // the mutex meanwhile.
  engine->searchDuplicateFilesInFolders(folders, limitSize);
}

std::string DuplicateFilesOpt::errorPath() const {
  std::lock_guard lock(m_mutex);
  return m_findDuplicate ? m_findDuplicate->errorPath() : std::string();
}

int DuplicateFilesOpt::searchError() const {
  std::lock_guard lock(m_mutex);
  // 0 also comes back before a search has begun, so it does not prove that one ran.
  return m_findDuplicate ? m_findDuplicate->searchError() : 0;
}

uint64_t DuplicateFilesOpt::candidateCount() const {
  std::lock_guard lock(m_mutex);
  return m_findDuplicate ? m_findDuplicate->candidateCount() : 0;
}

uint64_t DuplicateFilesOpt::getProgress() const {
  std::shared_ptr<duplicateFind> engine;
  {
    std::lock_guard lock(m_mutex);
    // The copied pointer keeps the engine alive, so the call below can run without holding the
    // mutex.
    engine = m_findDuplicate;
  }
  return engine ? engine->getProgress() : 0;
}

std::string DuplicateFilesOpt::getCurrentSearchFile() {
  std::shared_ptr<duplicateFind> engine;
  {
    std::lock_guard lock(m_mutex);
    engine = m_findDuplicate;
  }
  std::string current = engine ? engine->getCurrentSearchPath() : std::string();
  std::lock_guard lock(m_mutex);
  // An empty answer from the engine keeps the last known path, which at first is the first search
  // folder.
  if (!current.empty()) m_CurrentSearchPath = std::move(current);
  return m_CurrentSearchPath;
}

void DuplicateFilesOpt::stopSearch() {
  std::shared_ptr<duplicateFind> engine;
  {
    std::lock_guard lock(m_mutex);
    engine = m_findDuplicate;
  }
  // Without an engine this does nothing, and the request is not remembered for a later search.
  if (engine) engine->stopSearch();
}

void DuplicateFilesOpt::setIconProvider(std::shared_ptr<IconProvider> provider) {
  m_iconProvider = std::move(provider);
}

bool DuplicateFilesOpt::getDuplicateFiles(std::shared_ptr<SimpleTreeNode>& root) {
  std::shared_ptr<duplicateFind> engine;
  {
    std::lock_guard lock(m_mutex);
    engine = m_findDuplicate;
  }
  if (!engine) return false;

  std::vector<FileItemPtr> files;
  std::vector<size_t> sizes;
  std::vector<std::vector<AppItemPtr>> apps;
  engine->getAllDuplicateFile(files, &sizes);
  engine->getAllAppDuplicateDir(apps);
  if (files.empty() && apps.empty()) return false;
  m_Index = m_findArray.size();
  m_findArray.insert(m_findArray.end(), files.begin(), files.end());
  m_findGroupSizes.insert(m_findGroupSizes.end(), sizes.begin(), sizes.end());
  m_findAppArray.insert(m_findAppArray.end(), apps.begin(), apps.end());

  IconProvider* icons = m_iconProvider.get();
  auto fileIcon = [icons](const std::string& path) { return icons ? icons->iconForFile(path) : IconHandle(); };
  auto typeIcon = [icons](const std::string& ext) { return icons ? icons->iconForFileType(ext) : IconHandle(); };

  auto top = SimpleTreeNode::treeNodeWithData(SimpleNodeData::groupDataWithName("Root"));

  for (const auto& bundles : m_findAppArray) {
    if (bundles.empty()) continue;
    auto groupData = SimpleNodeData::groupDataWithName(bundles.back()->DirectoryName);
    groupData->extendName = "APP";
    groupData->iconRep = typeIcon("APP");
    auto group = SimpleTreeNode::treeNodeWithData(groupData);
    for (const auto& bundle : bundles) {
      auto leafData = SimpleNodeData::leafDataWithName(bundle->DirectoryPathName);
      leafData->iconRep = fileIcon(bundle->DirectoryPathName);
      leafData->fileSize = bundle->DirectorySize;
      leafData->identity = bundle->identity;
      leafData->removalPath = bundle->removalPath;
      leafData->bundle = bundle;
      leafData->reference = bundle->reference;
      leafData->searchOrder = static_cast<uint32_t>(group->numberOfChildren());
      groupData->fileSize += bundle->DirectorySize;
      group->insertChild(SimpleTreeNode::treeNodeWithData(leafData), group->numberOfChildren());
    }
    groupData->searchOrder = static_cast<uint32_t>(top->numberOfChildren());
    top->insertChild(group, top->numberOfChildren());
  }

  // Each engine group is [m1, m2, ..., mk, R]; its leaves show m2 ... mk, R, m1
  // and the group is named after m1. The engine's group boundaries are kept
  // (rather than cutting at changes of the CRC), so two groups that happen to
  // share a CRC stay apart.
  auto fileLeaf = [&](const fileAttrbItem& item) {
    auto leafData = SimpleNodeData::leafDataWithName(item.filePathName);
    leafData->iconRep = fileIcon(item.filePathName);
    leafData->fileSize = item.fileSize;
    leafData->ModificationDate = item.ModificationDate;
    leafData->identity = item.identity;
    leafData->removalPath = item.removalPath;
    leafData->otherNames = item.otherNames;
    leafData->reference = item.reference;
    return SimpleTreeNode::treeNodeWithData(leafData);
  };
  std::vector<size_t> starts;
  starts.reserve(m_findGroupSizes.size());
  size_t begin = 0;
  for (size_t count : m_findGroupSizes) starts.push_back(begin), begin += count;
  std::vector<std::shared_ptr<SimpleTreeNode>> fileGroups(m_findGroupSizes.size());
  auto makeGroup = [&](size_t k) {
    const size_t count = m_findGroupSizes[k], first = starts[k];
    if (count < 2 || first + count > m_findArray.size()) return;
    const fileAttrbItem& named = *m_findArray[first];
    auto groupData = SimpleNodeData::groupDataWithName(named.fileName);
    groupData->extendName = pathExtension(named.fileName);
    groupData->iconRep = typeIcon(groupData->extendName);
    auto group = SimpleTreeNode::treeNodeWithData(groupData);
    for (size_t i = 1; i <= count; ++i) {
      const fileAttrbItem& item = *m_findArray[first + (i % count)];
      groupData->fileSize += item.fileSize;
      auto leaf = fileLeaf(item);
      static_cast<SimpleNodeData&>(*leaf->nodeData()).searchOrder = static_cast<uint32_t>(i - 1);
      group->insertChild(leaf, group->numberOfChildren());
    }
    fileGroups[k] = std::move(group);
  };
  if (icons) {  // the icons come from the caller's thread
    for (size_t k = 0; k < fileGroups.size(); ++k) makeGroup(k);
  } else {
    // Many small groups: made on all cores, in runs of neighbours.
    constexpr size_t kRun = 64;
    parallelFor((fileGroups.size() + kRun - 1) / kRun, ContentGrouper::defaultWorkers(), [&](size_t r) {
      ScratchBuffer::reserveArena();
      for (size_t k = r * kRun; k < std::min(fileGroups.size(), (r + 1) * kRun); ++k) makeGroup(k);
    });
  }
  for (auto& group : fileGroups) {
    if (!group) continue;
    static_cast<SimpleNodeData&>(*group->nodeData()).searchOrder = static_cast<uint32_t>(top->numberOfChildren());
    top->insertChild(std::move(group), top->numberOfChildren());
  }

  root = std::move(top);
  return true;
}

}  // namespace twinsift::dup
