// SPDX-License-Identifier: GPL-3.0-or-later
#include "largefiles/EumeRoot.h"

namespace twinsift::large {

// Runs a folder scan in the background and keeps its progress. eumeAllRootFileNodeWithRootArr()
// takes the list, clears the counters and starts a NodeTreeOperator, whose threads report back
// through the delegate methods here; those feed the two atomic counters that getProgress()
// divides. A stop sets the flag first, so that entries cut short no longer count.
EumeRoot::~EumeRoot() {
  stopScan();
  m_treeOperator.reset();  // joins the workers before the counters go
}

void EumeRoot::eumeAllRootFileNodeWithRootArr(std::shared_ptr<FileTree> rootNodeArr, const std::string& rootPath,
                                              unsigned threads) {
  // The old walker has to be gone before the list and the counters change, or one of its late
  // reports would count towards the new scan.
  m_treeOperator.reset();
  m_rootNodeArr = std::move(rootNodeArr);
  m_allFileCount = 0;
  m_eumeFileCount = 0;
  m_isStopScan = false;
  getRootNodeListWithPath(rootPath, threads);
}

void EumeRoot::getRootNodeListWithPath(const std::string& path, unsigned threads) {
  {
    std::lock_guard lock(m_rootNodeArr->mutex());
    m_rootNodeArr->setRootPath(path);
  }
  m_treeOperator = std::make_unique<NodeTreeOperator>(m_rootNodeArr);
  m_treeOperator->setOpDelegate(this);
  m_treeOperator->setFolderHook(m_folderHook);
  m_treeOperator->start(threads);
}

float EumeRoot::getProgress() const {
  const int all = allFileCount();
  if (all < 1) return 0.0f;
  // 3 of 8 entries finished give 37.5.
  return static_cast<float>(static_cast<double>(eumeFileCount()) * 100.0 / all);
}

void EumeRoot::stopScan() {
  m_isStopScan = true;
  if (m_treeOperator) m_treeOperator->stopScan();
}

bool EumeRoot::isFinished() const { return !m_treeOperator || m_treeOperator->isFinished(); }

void EumeRoot::waitUntilFinished() {
  if (m_treeOperator) m_treeOperator->waitUntilFinished();
}

void EumeRoot::insertFileInRootArrWithFile(FileNode* node) {
  std::lock_guard lock(m_rootNodeArr->mutex());
  m_rootNodeArr->insertSorted(node);
}

// Runs with the tree's mutex already held, so it must not lock: std::mutex is not recursive.
void EumeRoot::doRootArrSort(FileNode* grown, uint64_t oldSize) {
  FileTree::moveToPlace(m_rootNodeArr->listOf(grown), grown, oldSize);
}

void EumeRoot::rootEntriesCounted(int count) { m_allFileCount = count; }

void EumeRoot::rootEntryFinished(FileNode*) {
  // An entry cut short by a stop is not finished: progress keeps its value.
  if (!isStopScan()) m_eumeFileCount.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace twinsift::large
