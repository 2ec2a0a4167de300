// SPDX-License-Identifier: GPL-3.0-or-later
// The map of the space of a Large File Finder scan: a cushion treemap of the
// tree (treemap/TreemapLayout.h), one folder of it filling the widget.
//
// The map follows the tree without holding up the window: refresh() looks at
// the tree's generation and, when it moved (or the size or the folder shown
// changed), a worker thread takes a snapshot of the tree, lays it out and
// paints it into an image; paintEvent() only draws that image and, over it,
// the ticked items and the current one. While a scan runs a new map is
// started at most every 2 seconds; refresh(false) after the scan starts one
// at once. Until a new image is there the last one is shown (scaled when the
// widget was resized).
//
// The mouse: hovering tells what lies under the pointer (tooltip and
// hovered()), a click selects it (clicked()), a double-click shows a folder
// alone (zoomIn), Backspace goes one folder up (zoomOut); the context menu
// is the owner's (contextMenuRequested()).
//
// GUI thread only (the worker, a thread of the view's own, touches nothing of
// the widget).
#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <QWidget>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "treemap/TreemapImage.h"

namespace twinsift::large {

class FileNode;
class FileTree;

class TreemapView final : public QWidget {
  Q_OBJECT
 public:
  explicit TreemapView(QWidget* parent = nullptr);
  ~TreemapView() override;

  // Shows another tree (nullptr: none) as a whole.
  void setTree(std::shared_ptr<FileTree> tree);
  const std::shared_ptr<FileTree>& tree() const { return m_tree; }
  // Brings the map up to date with the tree if its generation moved;
  // `scanning`: at most one new map every 2 seconds.
  void refresh(bool scanning);
  // Ticks changed: repaints what is drawn over the map.
  void ticksChanged();

  // The folder shown (nullptr: the chosen folder), and going in (nullptr:
  // back to the chosen folder) and out.
  const FileNode* zoomRoot() const { return m_zoom; }
  void zoomIn(const FileNode* folder);
  void zoomOut();
  // The outline's current item, framed in the map (nullptr: none).
  void setCurrentNode(const FileNode* node);

  // The node under a point of the widget (nullptr: none or the folder shown).
  FileNode* nodeAt(const QPoint& pos) const;
  // Where a node is drawn (widget coordinates; empty when it is too small
  // to be drawn or not in the map).
  QRectF rectOf(const FileNode* node) const;
  // A folder with entries in the map shown now.
  bool hasContents(const FileNode* node) const;
  // The map shown now (empty before the first): its snapshot and layout.
  const treemap::Rendered* rendered() const { return m_rendered.get(); }
  // A new map is being made or waits for its turn.
  bool isBusy() const { return m_running || m_throttle.isActive() || m_resized.isActive() || m_pending; }
  // The time the last map took to lay out and paint (the worker's).
  const treemap::RenderTimes& lastTimes() const { return m_times; }

 signals:
  void mapReady();
  // What is under the pointer ("" when it left the map).
  void hovered(const QString& text);
  void clicked(FileNode* node);
  void zoomChanged();
  void contextMenuRequested(FileNode* node, const QPoint& globalPos);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void request(bool throttled);
  void work();  // the worker thread's loop
  void start(uint64_t generation);
  void finished(std::shared_ptr<treemap::Rendered> rendered, treemap::RenderTimes times, const FileNode* zoom);
  uint64_t treeGeneration() const;
  QString describe(const FileNode* node) const;
  QRectF logical(const treemap::Tile& tile) const;

  std::shared_ptr<FileTree> m_tree;
  std::shared_ptr<treemap::Rendered> m_rendered;
  // The worker: one thread for the view's life, one job at a time.
  std::thread m_worker;
  std::mutex m_jobMutex;
  std::condition_variable m_jobReady;
  std::function<void()> m_job;  // under m_jobMutex
  bool m_quit = false;          // under m_jobMutex
  bool m_running = false;       // a job was given and its map has not come back
  QTimer m_throttle;  // the next map while a scan runs
  QTimer m_resized;   // a new map once resizing stops
  QElapsedTimer m_lastStart;
  treemap::RenderTimes m_times;
  const FileNode* m_zoom = nullptr;
  const FileNode* m_current = nullptr;
  const FileNode* m_hover = nullptr;
  bool m_scanning = false;
  bool m_pending = false;  // something changed while the worker ran
  std::vector<QRectF> m_ticked;  // drawn over the map
  bool m_tickedDirty = true;
};

}  // namespace twinsift::large
