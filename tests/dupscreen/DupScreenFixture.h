// SPDX-License-Identifier: GPL-3.0-or-later
// Small result trees and a delegate that records the page changes the
// duplicate screen asks for.
#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <QTest>
#include <functional>
#include <ostream>
#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "dupengine/SimpleTreeNode.h"
#include "dupscreen/SameFileDeleteViewControllerDelegate.h"

// Readable QString values in failure messages.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace twinsift::test {

using dup::SimpleNodeData;
using dup::SimpleTreeNode;
using NodePtr = std::shared_ptr<SimpleTreeNode>;

inline SimpleNodeData* dataOf(const NodePtr& n) { return static_cast<SimpleNodeData*>(n->nodeData().get()); }

// A group named `name` with one leaf per size ("/f/<name>.<i>").
inline NodePtr makeGroup(const std::string& name, const std::string& ext, const std::vector<uint64_t>& sizes) {
  auto group = SimpleTreeNode::treeNodeWithData(SimpleNodeData::groupDataWithName(name));
  dataOf(group)->extendName = ext;
  int i = 0;
  for (uint64_t s : sizes) {
    auto leaf = SimpleTreeNode::treeNodeWithData(SimpleNodeData::leafDataWithName("/f/" + name + "." + std::to_string(i++)));
    dataOf(leaf)->fileSize = s;
    dataOf(group)->fileSize += s;
    group->insertChild(leaf, group->numberOfChildren());
  }
  return group;
}

inline NodePtr makeRoot(const std::vector<NodePtr>& groups) {
  auto root = SimpleTreeNode::treeNodeWithData(SimpleNodeData::groupDataWithName("Root"));
  for (const auto& g : groups) root->insertChild(g, root->numberOfChildren());
  return root;
}

inline NodePtr child(const NodePtr& n, size_t i) { return n->simpleChildAtIndex(i); }

class PageSpy final : public dupscreen::SameFileDeleteViewControllerDelegate {
 public:
  void changeToProgressView() override { calls.push_back("progress"); }
  void changeToDetailView() override { calls.push_back("detail"); }
  void backButtonAction() override { calls.push_back("back"); }
  void pereviewFileWithFileNodePath(const std::string& path) override { calls.push_back("preview " + path); }
  std::vector<std::string> calls;
};

// Runs the event loop until `done` holds (bounded; no timing is asserted).
inline bool waitFor(const std::function<bool()>& done, int timeoutMs = 20000) {
  return QTest::qWaitFor(done, timeoutMs);
}

}  // namespace twinsift::test
