// SPDX-License-Identifier: GPL-3.0-or-later
// The Large File Finder's controller: starts, stops and measures scans, keeps
// the check states of the tree consistent and removes the checked items in
// the background.
//
// Check states (FileNode::state): 0 unchecked, 1 checked, 2 mixed. A tick
// travels down through expanded folders only: the children of a collapsed
// folder take it, their own children keep theirs until the folder is
// expanded. A folder becomes checked through its children only when all of
// them are checked and none is a folder; otherwise mixed while any is
// checked or mixed.
//
// Protected paths (SystemFolder's list by default) are never removed: a tick
// that reaches one through the select-all box or a ticked folder passes it by
// (and does not spread through it), and the collection never yields one nor
// a folder holding one: a checked protected folder yields its checked
// descendants, a checked folder with a protected path below it yields its
// other entries around that path.
//
// Removal: one background task; each progress report and each change of the
// tree happens on the main thread (platform::MainThread::sync), the task
// waiting. An item whose removal failed stays in the list, unticked, and is
// logged with "--delete file error ---::<path>".
//
// Threads: everything but the removal task is called on the main thread. The
// tree's mutex is taken only briefly and never while the delegate runs.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "largefiles/ControllerDelegate.h"
#include "largefiles/EumeRoot.h"
#include "largefiles/FileTree.h"
#include "removal/TreeRemover.h"

namespace twinsift::large {

class Controller {
 public:
  // Removes the item at a path permanently (a folder with its contents) if
  // it is still what the scan saw. Called on the removal task's thread. By
  // default TreeRemover::removeItem with the user's own rights: no mode
  // change, never the administrator session.
  using Remover =
      std::function<removal::RemovalOutcome(const std::string& path, const removal::ItemIdentity& expected)>;
  // Shows a path in the file browser.
  using Revealer = std::function<void(const std::string& path)>;

  // The default remover: the user's own rights, no mode change, never the
  // administrator session.
  static removal::RemovalOutcome removeWithOwnRights(const std::string& path, const removal::ItemIdentity& expected);

  Controller();
  // Stops a running scan and waits for a running removal to end.
  ~Controller();
  Controller(const Controller&) = delete;
  Controller& operator=(const Controller&) = delete;

  // The process-wide controller, made on first call (main thread).
  static Controller& getController();

  void setDelegate(ControllerDelegate* delegate) { m_aDelegate = delegate; }  // not owned
  ControllerDelegate* delegate() const { return m_aDelegate; }
  void setRemover(Remover remover) { m_remover = std::move(remover); }
  // Fixes the protected-path list (exact paths, as the file system spells
  // them). Without it the list is SystemFolder's, read again at every scan,
  // select-all, folder tick and removal.
  void setProtectedPaths(std::vector<std::string> paths);
  void setRevealer(Revealer revealer) { m_revealer = std::move(revealer); }
  // Walker threads of later scans (0: one per core, at most 16).
  void setScanThreads(unsigned threads) { m_scanThreads = threads; }
  // Called on a walker thread as each folder's walk of later scans begins
  // (NodeTreeOperator::setFolderHook).
  void setFolderHook(NodeTreeOperator::FolderHook hook) { m_folderHook = std::move(hook); }

  // Scans.
  void eumeAllRootFileNodeWithRootArr(std::shared_ptr<FileTree> rootArr, const std::string& rootPath);
  void stopScan();
  float getProgress() const;  // 0 before the first scan
  bool isScanFinished() const;
  EumeRoot* eumeRoot() const { return m_eumeRoot.get(); }
  const std::shared_ptr<FileTree>& aRootArr() const { return m_aRootArr; }

  // Check states.
  void changeSelectWithNode(FileNode* node, bool selectState);
  void changeChildrenFilNodeStateWithFileNode(FileNode* node, bool selectState);
  void changeFatherNodeSelectStateWithFileNode(FileNode* node, bool selectState);
  // Sends the select-all state: 0 for an empty list, 1 when every top-level
  // node is checked, 2 when any is checked or mixed, else 0. Also returns it.
  int32_t changeSelectAllButtonState();
  void selectAllFileNode(bool selectState);
  void reloadTree();
  // YES for a node on the protected-path list.
  bool isSystemFile(const FileNode* node) const;
  // YES when a protected path lies below the node.
  bool holdsSystemFile(const FileNode* node) const;

  void openFileWithFileNode(const FileNode* node);

  // Removal. deleteFilesWithDic collects the checked items of the list and
  // removes them on a background task; it returns at once.
  void deleteFilesWithDic(const std::shared_ptr<FileTree>& list);
  // Collection: checked nodes in depth-first order, not entering a checked
  // folder, entering a mixed one.
  void deleteFilesWithDic(const FileTree& list, std::vector<FileNode*>& deleteArr) const;
  // The removal loop (background).
  // One item to remove: its path as shown, where it is (the chosen path's
  // real path in front), and what the scan saw of it.
  struct Target {
    std::string path;
    std::string removalPath;
    removal::ItemIdentity identity;
  };
  void removeSelectFilesWithDic(const std::shared_ptr<FileTree>& list, const std::vector<FileNode*>& nodes,
                                const std::vector<Target>& targets);
  std::string removalPathOf(const std::string& shown) const;
  void stopRemove() { m_isStopRemove.store(true); }
  bool isRemoving() const { return m_removing.load(); }
  // Waits until a running removal has ended (tests, shutdown).
  void waitForRemoval();

 private:
  void refreshProtected();
  void setChildren(FileNode* node, int64_t state);
  void updateFathers(FileNode* node);
  int32_t selectAllState() const;
  void collect(const std::vector<FileNode*>& list, std::vector<FileNode*>& out) const;
  void collectAround(const FileNode* folder, std::vector<FileNode*>& out) const;
  void takeOut(FileTree& tree, FileNode* node, bool removed);

  std::shared_ptr<FileTree> m_aRootArr;
  std::unique_ptr<EumeRoot> m_eumeRoot;
  ControllerDelegate* m_aDelegate = nullptr;
  Remover m_remover;
  std::string m_shownRoot, m_realRoot;  // the chosen path, and its real path at the scan's start
  std::vector<std::string> m_protected;  // sorted
  bool m_protectedFixed = false;
  Revealer m_revealer;
  unsigned m_scanThreads = 0;
  NodeTreeOperator::FolderHook m_folderHook;
  std::atomic<bool> m_isStopRemove{false};
  std::atomic<bool> m_removing{false};
  std::jthread m_removal;
};

}  // namespace twinsift::large
