// SPDX-License-Identifier: GPL-3.0-or-later
// The Large File Finder's map beside (or below) its outline, and what binds
// the two: a splitter in the list page holds the outline's card and the map's
// pane (the folder shown as a row of buttons, a breadcrumb; the map; a status
// line that tells what lies under the pointer).
//
//   a click in the map       selects the item's row in the outline (its
//                            folders opened)
//   the outline's current    is framed in the map
//   ticks                    show in the map (a ticked folder as a whole)
//   the context menu         shows the item in the file manager, ticks it
//   a breadcrumb button      shows that folder (Backspace in the map: one up)
//
// The splitter's orientation (the map below the list until the user puts it
// beside) and sizes are kept in the settings ("TWLargeFileMapBelow",
// "TWLargeFileMapSplitter").
//
// GUI thread only.
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>

class QBoxLayout;
class QHBoxLayout;
class QSplitter;
class QToolButton;
class QWidget;

namespace twinsift::widgets {
class ElidingLabel;
}

namespace twinsift::large {

class FileNode;
class ListFileViewController;
class TreemapView;

class LargeFileMap final : public QObject {
  Q_OBJECT
 public:
  // Puts a splitter in place of `outlineCard` in `pageLayout`, with the card
  // and the map's pane in it.
  LargeFileMap(ListFileViewController& screen, QBoxLayout* pageLayout, QWidget* outlineCard);
  ~LargeFileMap() override;

  TreemapView* view() const { return m_view; }
  QSplitter* splitter() const { return m_splitter; }
  QWidget* pane() const { return m_pane; }
  QString statusText() const;
  // The folder buttons of the breadcrumb, outermost first.
  QList<QToolButton*> crumbs() const;
  // Folders in the tree the map shows now (0 before the first map).
  uint64_t folderCount() const;

  // The map below the outline (true) or beside it.
  void setBelow(bool below);
  bool isBelow() const;

  // Selects a node's row in the outline, opening its folders; false when the
  // outline does not list it (yet).
  bool selectInOutline(const FileNode* node);
  // The map's context menu for a node, at a global position (built, shown
  // and left to delete itself).
  void showMenu(FileNode* node, const QPoint& globalPos);

 private:
  void rebuildCrumbs();
  void showBelow(bool below);
  void saveLayout() const;

  ListFileViewController& m_screen;
  QSplitter* m_splitter = nullptr;
  QWidget* m_pane = nullptr;
  QHBoxLayout* m_crumbRow = nullptr;
  QToolButton* m_orientation = nullptr;
  TreemapView* m_view = nullptr;
  widgets::ElidingLabel* m_status = nullptr;
};

}  // namespace twinsift::large
