// SPDX-License-Identifier: GPL-3.0-or-later
// The enumerator of one Large File Finder scan: fills the top-level list of a
// FileTree from the chosen folder in the background and measures progress by
// the top-level entries finished.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "largefiles/FileTree.h"
#include "largefiles/NodeTreeOperator.h"
#include "largefiles/NodeTreeOperatorDelegate.h"

namespace twinsift::large {

class EumeRoot final : public NodeTreeOperatorDelegate {
 public:
  EumeRoot() = default;
  // Stops a running scan and waits for its workers to end their current entry.
  ~EumeRoot() override;

  // Handed to the walker of the next scan (NodeTreeOperator::setFolderHook).
  void setFolderHook(NodeTreeOperator::FolderHook hook) { m_folderHook = std::move(hook); }
  // Starts a scan of rootPath into the (empty) list and returns at once.
  // threads: walker threads, 0 for one per core (at most 16).
  void eumeAllRootFileNodeWithRootArr(std::shared_ptr<FileTree> rootNodeArr, const std::string& rootPath,
                                      unsigned threads = 0);
  // Percentage of the chosen folder's entries finished: 0 while the count is
  // below 1 (also for an empty folder), 100 exactly when all are finished.
  float getProgress() const;
  // Asks the scan to stop after the entries being read; what is built stays.
  void stopScan();
  bool isStopScan() const { return m_isStopScan.load(std::memory_order_relaxed); }
  // YES once the scan has ended (everything read, stopped, nothing at the path).
  bool isFinished() const;
  void waitUntilFinished();

  int allFileCount() const { return m_allFileCount.load(std::memory_order_relaxed); }
  int eumeFileCount() const { return m_eumeFileCount.load(std::memory_order_relaxed); }
  const std::shared_ptr<FileTree>& rootNodeArr() const { return m_rootNodeArr; }

  // Sorted insertion into the top-level list (takes the tree's mutex).
  void insertFileInRootArrWithFile(FileNode* node);

  // NodeTreeOperatorDelegate (walker threads, tree mutex held).
  void doRootArrSort(FileNode* grown, uint64_t oldSize) override;
  void rootEntriesCounted(int count) override;
  void rootEntryFinished(FileNode* node) override;

 private:
  void getRootNodeListWithPath(const std::string& path, unsigned threads);

  std::shared_ptr<FileTree> m_rootNodeArr;
  std::unique_ptr<NodeTreeOperator> m_treeOperator;
  NodeTreeOperator::FolderHook m_folderHook;
  std::atomic<int> m_allFileCount{0};
  std::atomic<int> m_eumeFileCount{0};
  std::atomic<bool> m_isStopScan{false};
};

}  // namespace twinsift::large
