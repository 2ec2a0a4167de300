// SPDX-License-Identifier: GPL-3.0-or-later
#include "largefiles/Controller.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <mutex>

#include "platform/FileSystems.h"
#include "platform/MainThread.h"
#include "platform/SystemLog.h"
#include "removal/SystemFolder.h"

namespace twinsift::large {
namespace {
// Drives scans, keeps the check states of the file tree in step and removes checked nodes in the
// background. A scan start records the shown and the real root; later ticks go down through
// setChildren and up through updateFathers. For a removal, the checked nodes are collected and
// their paths and identities copied into targets, which the removal thread works through while
// takeOut updates the tree on the main thread. The tree's mutex is not recursive, so a method that
// holds it must release it before calling another that locks.
std::unique_lock<std::mutex> lockTree(const std::shared_ptr<FileTree>& tree) {
  return tree ? std::unique_lock(tree->mutex()) : std::unique_lock<std::mutex>();
}
}  // namespace

removal::RemovalOutcome Controller::removeWithOwnRights(const std::string& path,
                                                        const removal::ItemIdentity& expected) {
  return removal::TreeRemover::removeItem(path, expected, {});
}

Controller::Controller() : m_remover(removeWithOwnRights) {}

Controller::~Controller() {
  if (m_eumeRoot) m_eumeRoot->stopScan();
  stopRemove();
  waitForRemoval();
}

Controller& Controller::getController() {
  // Lives for the whole process; never destroyed, so no removal task is
  // waited for after the main loop has gone.
  static Controller* controller = new Controller;
  return *controller;
}

void Controller::eumeAllRootFileNodeWithRootArr(std::shared_ptr<FileTree> rootArr, const std::string& rootPath) {
  if (m_eumeRoot) m_eumeRoot->stopScan();
  refreshProtected();
  m_eumeRoot = std::make_unique<EumeRoot>();
  m_eumeRoot->setFolderHook(m_folderHook);
  // The chosen path is resolved once, here; a removal goes by this real path
  // and never resolves a link again.
  m_shownRoot = rootPath;
  m_realRoot = platform::realPath(rootPath);
  // When the path cannot be resolved, both roots are equal and removalPathOf returns paths
  // unchanged.
  if (m_realRoot.empty()) m_realRoot = rootPath;
  m_eumeRoot->eumeAllRootFileNodeWithRootArr(rootArr, rootPath, m_scanThreads);
  m_aRootArr = std::move(rootArr);
}

void Controller::stopScan() {
  if (m_eumeRoot) m_eumeRoot->stopScan();
}

float Controller::getProgress() const { return m_eumeRoot ? m_eumeRoot->getProgress() : 0.0f; }

bool Controller::isScanFinished() const { return !m_eumeRoot || m_eumeRoot->isFinished(); }

void Controller::setProtectedPaths(std::vector<std::string> paths) {
  // isSystemFile and holdsSystemFile use binary searches, which need this order. The flag set
  // below keeps refreshProtected from replacing the list.
  std::sort(paths.begin(), paths.end());
  m_protected = std::move(paths);
  m_protectedFixed = true;
}

void Controller::refreshProtected() {
  if (m_protectedFixed) return;
  m_protected = removal::SystemFolder::protectedPaths();
  std::sort(m_protected.begin(), m_protected.end());
}

bool Controller::isSystemFile(const FileNode* node) const {
  return !m_protected.empty() && std::binary_search(m_protected.begin(), m_protected.end(), node->path());
}

bool Controller::holdsSystemFile(const FileNode* node) const {
  if (m_protected.empty() || !node->isDirectory()) return false;
  // The slash keeps "/a/bc" from counting as below "/a/b". Paths sharing a prefix stand together
  // in sorted order, so testing the first entry not less than the prefix is enough: for "/a/b/" in
  // {"/a/b/x", "/a/bc"} that is "/a/b/x", a match.
  const std::string prefix = node->path() + "/";
  auto it = std::lower_bound(m_protected.begin(), m_protected.end(), prefix);
  return it != m_protected.end() && it->starts_with(prefix);
}

// Needs the tree's mutex held. The node itself is set without a protection test, so
// changeSelectWithNode and selectAllFileNode test it before they call.
void Controller::setChildren(FileNode* node, int64_t state) {
  node->setState(state);
  if (!node->isDirectory()) return;
  for (FileNode* child : node->children()) {
    if (isSystemFile(child)) continue;  // passed by, and the tick goes no deeper there
    child->setState(state);
    if (child->isDirectory() && node->isExpand()) setChildren(child, state);
  }
}

void Controller::changeChildrenFilNodeStateWithFileNode(FileNode* node, bool selectState) {
  auto lock = lockTree(m_aRootArr);
  setChildren(node, selectState ? FileNode::kChecked : FileNode::kUnchecked);
}

void Controller::changeSelectWithNode(FileNode* node, bool selectState) {
  refreshProtected();
  if (!isSystemFile(node)) changeChildrenFilNodeStateWithFileNode(node, selectState);
  changeSelectAllButtonState();
  reloadTree();
}

// Goes from the nearest folder to the top, because each folder's state is worked out from children
// that must already be up to date. With three files, three ticks give checked and two give mixed;
// three ticked children with a folder among them give mixed.
void Controller::updateFathers(FileNode* node) {
  for (FileNode* father = node->father(); father; father = father->father()) {
    size_t ticked = 0;
    bool anyFolder = false;
    for (const FileNode* child : father->children()) {
      if (child->state() != FileNode::kUnchecked) ++ticked;
      anyFolder = anyFolder || child->isDirectory();
    }
    if (!anyFolder && ticked > 0 && ticked == father->children().size())
      father->setState(FileNode::kChecked);
    else
      father->setState(ticked > 0 ? FileNode::kMixed : FileNode::kUnchecked);
  }
}

void Controller::changeFatherNodeSelectStateWithFileNode(FileNode* node, bool) {
  {
    // The inner scope ends this lock before changeSelectAllButtonState takes the same mutex.
    auto lock = lockTree(m_aRootArr);
    updateFathers(node);
  }
  changeSelectAllButtonState();
  reloadTree();
}

int32_t Controller::selectAllState() const {
  if (!m_aRootArr) return 0;
  auto lock = lockTree(m_aRootArr);
  bool all = true, any = false, tickable = false;
  for (const FileNode* node : m_aRootArr->nodes()) {
    // A protected node cannot be ticked: it neither keeps the box from "all"
    // nor counts as ticked.
    if (node->state() == FileNode::kUnchecked && isSystemFile(node)) continue;
    tickable = true;
    if (node->state() != FileNode::kChecked) all = false;
    if (node->state() != FileNode::kUnchecked) any = true;
  }
  // Without this, an empty list or one of unticked protected nodes would leave "all" true and
  // return 1.
  if (!tickable) return 0;
  return all ? 1 : any ? 2 : 0;
}

int32_t Controller::changeSelectAllButtonState() {
  const int32_t state = selectAllState();
  if (m_aDelegate) m_aDelegate->changeSelectAllButtonState(state);
  return state;
}

void Controller::selectAllFileNode(bool selectState) {
  refreshProtected();
  if (m_aRootArr) {
    auto lock = lockTree(m_aRootArr);
    const int64_t state = selectState ? FileNode::kChecked : FileNode::kUnchecked;
    for (FileNode* node : m_aRootArr->nodes()) {
      if (isSystemFile(node)) continue;
      node->setState(state);
      // setChildren writes direct children even in a collapsed folder, so this test leaves the
      // states below a collapsed top-level folder as they were.
      if (node->isExpand()) setChildren(node, state);
    }
  }
  changeSelectAllButtonState();
  reloadTree();
}

void Controller::reloadTree() {
  if (m_aDelegate) m_aDelegate->reloadTreeList();
}

void Controller::openFileWithFileNode(const FileNode* node) {
  if (node && m_revealer) m_revealer(node->path());
}

void Controller::collect(const std::vector<FileNode*>& list, std::vector<FileNode*>& out) const {
  for (FileNode* node : list) {
    const int64_t state = node->state();
    // An unchecked node ends the descent: nothing below it is collected, whatever its state.
    if (state == FileNode::kUnchecked) continue;
    if (state == FileNode::kChecked && !isSystemFile(node)) {
      if (holdsSystemFile(node))
        collectAround(node, out);
      else
        out.push_back(node);
    } else {
      collect(node->children(), out);  // mixed, or a protected folder: only what is ticked inside
    }
  }
}

// Check states are not read here, since the whole folder counts as ticked. If "/a" is checked and
// "/a/b/p" protected, with "/a/b/q" and "/a/c" beside it, the result is "/a/b/q" and "/a/c"; "/a"
// and "/a/b" stay.
void Controller::collectAround(const FileNode* folder, std::vector<FileNode*>& out) const {
  for (FileNode* child : folder->children()) {
    if (isSystemFile(child)) continue;
    if (holdsSystemFile(child))
      collectAround(child, out);
    else
      out.push_back(child);
  }
}

void Controller::deleteFilesWithDic(const FileTree& list, std::vector<FileNode*>& deleteArr) const {
  std::lock_guard lock(list.mutex());
  collect(list.nodes(), deleteArr);
}

void Controller::deleteFilesWithDic(const std::shared_ptr<FileTree>& list) {
  if (!list) return;
  {
    std::lock_guard lock(list->mutex());
    if (list->empty()) return;
  }
  refreshProtected();
  std::vector<FileNode*> nodes;
  deleteFilesWithDic(*list, nodes);
  if (nodes.empty()) return;
  waitForRemoval();
  m_removing = true;
  std::vector<Target> targets;
  // Paths and identities are copied before the thread starts, so the task need not read them from
  // the tree. Entry i of targets belongs to entry i of nodes.
  for (FileNode* node : nodes) targets.push_back({node->path(), removalPathOf(node->path()), node->identity()});
  m_removal = std::jthread([this, list, nodes = std::move(nodes), targets = std::move(targets)] {
    removeSelectFilesWithDic(list, nodes, targets);
  });
}

std::string Controller::removalPathOf(const std::string& shown) const {
  // With shown root "/link" and real root "/data", "/link/x" becomes "/data/x". The two cases for
  // "/" keep the join at one slash: with real root "/", "/link/x" becomes "/x".
  if (m_realRoot == m_shownRoot || shown.compare(0, m_shownRoot.size(), m_shownRoot) != 0) return shown;
  std::string rest = shown.substr(m_shownRoot.size());
  if (m_realRoot == "/" && !rest.empty()) return rest;
  if (m_shownRoot == "/" && !rest.empty()) return m_realRoot + "/" + rest;
  return m_realRoot + rest;
}

void Controller::removeSelectFilesWithDic(const std::shared_ptr<FileTree>& list, const std::vector<FileNode*>& nodes,
                                          const std::vector<Target>& targets) {
  using platform::MainThread;
  m_isStopRemove = false;
  const size_t n = nodes.size();
  auto report = [this](int32_t percent, const std::string& path) {
    if (m_aDelegate) m_aDelegate->changeProgressWithPoint(percent, path);
  };
  std::vector<ControllerDelegate::Stayed> stayed;
  auto ended = [&] {
    if (m_aDelegate) m_aDelegate->removalDidEnd(stayed);
  };
  std::string path;
  for (size_t i = 0; i < n; ++i) {
    path = targets[i].path;
    // The stop flag is tested only between items, so a removal already under way is completed.
    if (m_isStopRemove) {
      MainThread::sync([&] {
        selectAllFileNode(false);
        report(100, path);
        ended();
      });
      m_removing = false;
      return;
    }
    // Four items report 0, 25, 50 and 75, and 100 follows at the end; a single item reports 30
    // instead of 0.
    const auto percent = static_cast<int32_t>(n == 1 ? 30 : i * 100 / n);
    MainThread::sync([&] { report(percent, path); });
    const removal::RemovalOutcome r =
        m_remover ? m_remover(targets[i].removalPath, targets[i].identity) : removal::RemovalOutcome::failed(ENOSYS);
    // A failure does not end the loop; the item and its reason are kept for removalDidEnd.
    if (!r.removed()) {
      platform::NSLog("--delete file error ---::%s", path.c_str());
      platform::NSLog("%s: %s", path.c_str(), r.describe().c_str());
      stayed.push_back({path, r.describe()});
    }
    // Collection does not enter a folder it yields, so no node in the list lies inside another one
    // taken out earlier.
    MainThread::sync([&] { takeOut(*list, nodes[i], r.removed()); });
  }
  MainThread::sync([&] {
    selectAllFileNode(false);
    report(100, path);
    ended();
  });
  // Cleared after the last sync, so isRemoving() is still true while the delegate handles
  // removalDidEnd.
  m_removing = false;
}

void Controller::takeOut(FileTree& tree, FileNode* node, bool removed) {
  std::lock_guard lock(tree.mutex());
  if (removed)
    tree.removeFromTree(node);  // its bytes leave its folders' sizes too
  else
    setChildren(node, FileNode::kUnchecked);  // still there: listed, unticked
  // Clearing these ticks does not drop later items, because the loop follows targets and not the
  // check states.
  if (FileNode* father = node->father()) setChildren(father, FileNode::kUnchecked);
}

void Controller::waitForRemoval() {
  // Before the first removal, or after an earlier join, there is no thread to join and join()
  // would throw.
  if (m_removal.joinable()) m_removal.join();
}

}  // namespace twinsift::large
