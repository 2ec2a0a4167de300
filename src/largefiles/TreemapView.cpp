// SPDX-License-Identifier: GPL-3.0-or-later
#include "largefiles/TreemapView.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <cmath>
#include <mutex>

#include "largefiles/FileNode.h"
#include "largefiles/FileTree.h"
#include "platform/PathText.h"
#include "util/PublicUtilities.h"
#include "widgets/Localized.h"

namespace twinsift::large {

using treemap::TreeSnapshot;

// Keeps an image of the tree's map and draws it with overlays, while one worker thread makes the
// next image. Changes of tree, folder, size or generation lead to request(), which drops needless
// work, delays it or calls start(). That posts a job to work(), and the result returns through a
// queued call to finished(), which installs it and calls request() again for whatever changed
// meanwhile. m_job and m_quit are shared under m_jobMutex; the other members belong to the GUI
// thread. Mouse lookups go through the map on screen, not the live tree.
TreemapView::TreemapView(QWidget* parent) : QWidget(parent) {
  setMouseTracking(true);
  // Without focus on click, Backspace would never reach event() and keyPressEvent().
  setFocusPolicy(Qt::ClickFocus);
  setMinimumSize(120, 90);
  // Qt no longer erases the background, so paintEvent() has to cover the whole widget in each of
  // its branches.
  setAttribute(Qt::WA_OpaquePaintEvent);
  m_throttle.setSingleShot(true);
  connect(&m_throttle, &QTimer::timeout, this, [this] { request(false); });
  m_resized.setSingleShot(true);
  // Each resize event restarts these 150 ms, so a drag of the window edge gives one new map at its
  // end.
  m_resized.setInterval(150);
  connect(&m_resized, &QTimer::timeout, this, [this] { request(m_scanning); });
}

TreemapView::~TreemapView() {
  // A map being made is finished first; its result is posted to this object
  // and dropped with it.
  if (m_worker.joinable()) {
    {
      std::lock_guard lock(m_jobMutex);
      m_quit = true;
    }
    m_jobReady.notify_one();
    m_worker.join();
  }
}

void TreemapView::work() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(m_jobMutex);
      // The predicate covers spurious wakeups and a job or quit set before the wait began.
      m_jobReady.wait(lock, [this] { return m_quit || m_job; });
      // Quit is tested before the job, so a job still waiting at destruction is dropped.
      if (m_quit) return;
      job = std::move(m_job);
      // A moved-from std::function has an unspecified state; clearing it keeps the wait from
      // seeing the same job twice.
      m_job = nullptr;
    }
    // Runs without the lock, so start() can take m_jobMutex without waiting for a map to be
    // painted.
    job();
  }
}

// Needs a tree; request() checks m_tree before calling. The generation is read under the tree's
// own mutex.
uint64_t TreemapView::treeGeneration() const {
  std::lock_guard lock(m_tree->mutex());
  return m_tree->generation();
}

void TreemapView::setTree(std::shared_ptr<FileTree> tree) {
  m_tree = std::move(tree);
  m_rendered.reset();
  // These point to nodes of the previous tree and must not outlive the switch.
  m_zoom = m_current = m_hover = nullptr;
  m_ticked.clear();
  m_throttle.stop();
  // If the worker is still busy with the old tree, finished() asks again with m_scanning; without
  // a valid start time that request is not held back by the 2 second limit.
  m_lastStart.invalidate();
  update();
  emit hovered(QString());
  emit zoomChanged();
  if (m_tree) request(false);
}

void TreemapView::refresh(bool scanning) {
  // Kept for later: the resize timer and finished() pass it on to request().
  m_scanning = scanning;
  ticksChanged();
  if (m_tree) request(scanning);
}

void TreemapView::ticksChanged() {
  m_tickedDirty = true;
  update();
}

void TreemapView::request(bool throttled) {
  if (!m_tree) return;
  // Up to date: the same tree at the same generation, size and folder.
  const uint64_t generation = treeGeneration();
  // Sizes are compared in device pixels: 801 wide at a ratio of 1.5 is 1201.5, rounded to 1202.
  // The layout's own size has to agree with this rounding, or no map would count as current and
  // finished() would start one after another.
  if (m_rendered && m_rendered->snapshot->tree() == m_tree && m_rendered->snapshot->generation() == generation &&
      m_rendered->layout.width == std::lround(width() * devicePixelRatioF()) &&
      m_rendered->layout.height == std::lround(height() * devicePixelRatioF()) &&
      m_rendered->snapshot->item(m_rendered->layout.root).node == m_zoom)
    return;
  if (m_running) {
    // Nothing is queued here: finished() calls request() in any case, and the flag only keeps
    // isBusy() true.
    m_pending = true;
    return;
  }
  if (throttled && m_lastStart.isValid() && m_lastStart.elapsed() < 2000) {
    // With the last start 500 ms ago the timer gets 1500 ms. A running timer is left alone, so
    // frequent refreshes cannot push the next map further away.
    if (!m_throttle.isActive()) m_throttle.start(static_cast<int>(2000 - m_lastStart.elapsed()));
    return;
  }
  m_throttle.stop();
  start(generation);
}

void TreemapView::start(uint64_t generation) {
  m_pending = false;
  m_lastStart.start();
  std::shared_ptr<const TreeSnapshot> reuse;
  if (m_rendered && m_rendered->snapshot->tree() == m_tree && m_rendered->snapshot->generation() == generation)
    reuse = m_rendered->snapshot;  // only the size or the folder changed
  m_running = true;
  // The thread is created with the first map and then reused until the destructor joins it.
  if (!m_worker.joinable()) m_worker = std::thread([this] { work(); });
  std::lock_guard lock(m_jobMutex);
  // Everything the worker needs is copied here on the GUI thread. request() lets only one job out
  // at a time, so this never overwrites a waiting one.
  m_job = [this, tree = std::shared_ptr<const FileTree>(m_tree), reuse, zoom = m_zoom, size = size(),
           dpr = devicePixelRatioF(), font = treemap::treemapFont()] {
    auto snapshot = reuse ? reuse : TreeSnapshot::take(tree);
    uint32_t root = snapshot->find(zoom);
    if (root == TreeSnapshot::kNone) root = 0;  // the folder shown is gone
    treemap::RenderTimes times;
    auto rendered = std::make_shared<treemap::Rendered>(treemap::renderTreemap(snapshot, root, size, dpr, font, &times));
    QMetaObject::invokeMethod(this, [this, rendered, times, zoom] { finished(rendered, times, zoom); },
                              Qt::QueuedConnection);
  };
  m_jobReady.notify_one();
}

void TreemapView::finished(std::shared_ptr<treemap::Rendered> rendered, treemap::RenderTimes times,
                           const FileNode* zoom) {
  m_running = false;
  // A map of a tree replaced meanwhile is discarded, but the request at the end still runs for the
  // new tree.
  if (rendered->snapshot->tree() == m_tree) {
    m_rendered = std::move(rendered);
    m_times = times;
    const FileNode* shown = m_rendered->snapshot->item(m_rendered->layout.root).node;
    // The worker fell back to item 0 because the folder was gone. The view adopts that folder only
    // if the user has not zoomed elsewhere since; otherwise the newer choice stands and the
    // request below serves it.
    if (zoom == m_zoom && shown != m_zoom) {
      m_zoom = shown;
      emit zoomChanged();
    }
    m_tickedDirty = true;
    update();
    emit mapReady();
  }
  // Whatever changed meanwhile (the tree, the folder, the size).
  m_pending = false;
  request(m_scanning);
}

// --- geometry ------------------------------------------------------------------

QRectF TreemapView::logical(const treemap::Tile& tile) const {
  const auto& l = m_rendered->layout;
  const double sx = l.width > 0 ? width() / l.width : 0, sy = l.height > 0 ? height() / l.height : 0;
  return {tile.x * sx, tile.y * sy, tile.w * sx, tile.h * sy};
}

FileNode* TreemapView::nodeAt(const QPoint& pos) const {
  if (!m_rendered || width() <= 0 || height() <= 0) return nullptr;
  const auto& l = m_rendered->layout;
  // Takes the pixel's centre into layout units: x 100 in an 800 wide widget over a 1600 wide
  // layout gives 100.5 * 1600 / 800 = 201. Tile 0 is the folder shown itself and counts as no hit.
  const uint32_t t = l.tileAt((pos.x() + 0.5) * l.width / width(), (pos.y() + 0.5) * l.height / height());
  if (t == TreeSnapshot::kNone || t == 0) return nullptr;
  return const_cast<FileNode*>(m_rendered->snapshot->item(l.tiles[t].item).node);
}

QRectF TreemapView::rectOf(const FileNode* node) const {
  if (!m_rendered || !node) return {};
  const uint32_t item = m_rendered->snapshot->find(node);
  if (item == TreeSnapshot::kNone) return {};
  const uint32_t t = m_rendered->layout.tileOf[item];
  return t == TreeSnapshot::kNone ? QRectF() : logical(m_rendered->layout.tiles[t]);
}

bool TreemapView::hasContents(const FileNode* node) const {
  if (!m_rendered || !node || !node->isDirectory()) return false;
  const uint32_t item = m_rendered->snapshot->find(node);
  return item != TreeSnapshot::kNone && m_rendered->snapshot->item(item).childCount > 0;
}

QString TreemapView::describe(const FileNode* node) const {
  if (!node || !m_rendered) return {};
  const auto& snapshot = *m_rendered->snapshot;
  const uint32_t item = snapshot.find(node);
  if (item == TreeSnapshot::kNone) return {};
  const auto& shown = snapshot.item(m_rendered->layout.root);
  // Both sizes come from the snapshot, so the share matches the areas drawn even while a scan
  // changes the tree.
  const uint64_t size = snapshot.item(item).size;
  const QString path = platform::decodePath(node->path());
  const QString bytes = QString::fromStdString(util::PublicUtilities::byteToSizeWithByte(size));
  // A shown folder of size 0 would make the share a division by zero.
  if (!shown.size) return widgets::localizedFormat("%@ — %@", {path, bytes});
  const QString share = QString::number(100.0 * static_cast<double>(size) / static_cast<double>(shown.size), 'f', 1);
  return widgets::localizedFormat("%@ — %@ (%@ %% of the folder shown)", {path, bytes, share});
}

// --- painting ------------------------------------------------------------------

void TreemapView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (!m_rendered) {
    p.fillRect(rect(), QColor(244, 246, 250));
    return;
  }
  const QImage& image = m_rendered->image;
  if (image.deviceIndependentSize() == QSizeF(size()))
    p.drawImage(QPointF(0, 0), image);
  else
    p.drawImage(QRectF(rect()), image);  // resized: the last map stretched until the next
  const auto& layout = m_rendered->layout;
  const auto& snapshot = *m_rendered->snapshot;
  // Ticked items: a ticked folder covers its contents.
  if (m_tickedDirty) {
    m_ticked.clear();
    // Starts after tile 0, the folder shown. A tile's end is the index after its contents: a
    // ticked folder at 3 with end 8 continues at 8, so tiles 4 to 7 get no second tint.
    for (size_t t = 1; t < layout.tiles.size();) {
      const auto* node = snapshot.item(layout.tiles[t].item).node;
      if (node && node->state() == FileNode::kChecked) {
        m_ticked.push_back(logical(layout.tiles[t]));
        t = layout.tiles[t].end;
      } else {
        ++t;
      }
    }
    m_tickedDirty = false;
  }
  p.setRenderHint(QPainter::Antialiasing);
  if (!m_ticked.empty()) {
    const QColor tick(100, 119, 255);
    for (const QRectF& r : m_ticked) {
      p.fillRect(r, QColor(100, 119, 255, 70));
      p.fillRect(r, QBrush(QColor(255, 255, 255, 110), Qt::BDiagPattern));
    }
    p.setPen(QPen(tick, 1.5));
    p.setBrush(Qt::NoBrush);
    for (const QRectF& r : m_ticked) p.drawRect(r.adjusted(0.75, 0.75, -0.75, -0.75));
  }
  auto frame = [&](const FileNode* node, const QColor& outer, const QColor& inner, qreal width) {
    if (!node) return;
    const uint32_t item = snapshot.find(node);
    const uint32_t t = item == TreeSnapshot::kNone ? TreeSnapshot::kNone : layout.tileShowing(snapshot, item);
    if (t == TreeSnapshot::kNone || t == 0) return;
    const QRectF r = logical(layout.tiles[t]);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(outer, width));
    // Insets keep both strokes inside the tile: at width 2 the outer line covers pixels 0 to 2
    // from the edge and the inner one 2 to 3.
    p.drawRect(r.adjusted(width / 2, width / 2, -width / 2, -width / 2));
    p.setPen(QPen(inner, 1));
    p.drawRect(r.adjusted(width + 0.5, width + 0.5, -width - 0.5, -width - 0.5));
  };
  // Drawn first, so the current item's frame lies on top where the two meet.
  if (m_hover && m_hover != m_current) frame(m_hover, QColor(255, 255, 255, 200), QColor(0, 0, 0, 60), 1.0);
  frame(m_current, QColor(24, 30, 44), QColor(255, 255, 255), 2.0);
}

// --- input ---------------------------------------------------------------------

void TreemapView::resizeEvent(QResizeEvent*) {
  // The cached rectangles are in widget coordinates and no longer fit.
  m_tickedDirty = true;
  m_resized.start();
}

void TreemapView::mouseMoveEvent(QMouseEvent* event) {
  FileNode* node = nodeAt(event->position().toPoint());
  // Moves within one item stop here, which saves a repaint and a new tooltip for each.
  if (node == m_hover) return;
  m_hover = node;
  update();
  const QString text = describe(node);
  emit hovered(text);
  if (text.isEmpty())
    QToolTip::hideText();
  else
    QToolTip::showText(event->globalPosition().toPoint(), text, this);
}

void TreemapView::leaveEvent(QEvent*) {
  if (!m_hover) return;
  m_hover = nullptr;
  update();
  emit hovered(QString());
}

void TreemapView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  if (FileNode* node = nodeAt(event->position().toPoint())) emit clicked(node);
}

void TreemapView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const FileNode* node = nodeAt(event->position().toPoint());
  if (!node) return;
  // A folder shows alone; a file, its folder.
  if (!hasContents(node)) node = node->father();
  // A double-click on a file directly in the folder shown leads back to that folder, so nothing
  // happens.
  if (node && node != m_zoom) zoomIn(node);
}

void TreemapView::zoomIn(const FileNode* folder) {
  if (folder == m_zoom || (folder && !folder->isDirectory())) return;
  // The old map stays on screen until finished() brings the new one; zoomChanged() is emitted
  // before that.
  m_zoom = folder;
  m_hover = nullptr;
  emit zoomChanged();
  request(false);
}

void TreemapView::zoomOut() {
  if (!m_zoom) return;
  m_zoom = m_zoom->father();
  m_hover = nullptr;
  emit zoomChanged();
  request(false);
}

void TreemapView::setCurrentNode(const FileNode* node) {
  if (node == m_current) return;
  m_current = node;
  // The frame is painted over the image, so no new map is needed.
  update();
}

bool TreemapView::event(QEvent* event) {
  // Backspace goes up a folder here rather than asking to delete.
  if (event->type() == QEvent::ShortcutOverride && m_zoom &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Backspace) {
    // Accepting the override makes Qt deliver the key as an ordinary press, which keyPressEvent()
    // turns into zoomOut(), instead of triggering a shortcut.
    event->accept();
    return true;
  }
  return QWidget::event(event);
}

void TreemapView::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Backspace && m_zoom) {
    zoomOut();
    return;
  }
  QWidget::keyPressEvent(event);
}

void TreemapView::contextMenuEvent(QContextMenuEvent* event) {
  if (FileNode* node = nodeAt(event->pos())) emit contextMenuRequested(node, event->globalPos());
}

}  // namespace twinsift::large
