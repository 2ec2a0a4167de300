// SPDX-License-Identifier: GPL-3.0-or-later
// The drop target of the start pages. A folder dropped from a file manager
// (text/uri-list) is handed to the delegate; a dropped picture (image/tiff)
// is accepted and does nothing; anything else, and a file that is not a
// folder, is refused.
#pragma once

#include <QMimeData>
#include <QWidget>
#include <string>
#include <vector>

namespace twinsift::widgets {

class DragViewDelegate {
 public:
  // `path`: the dropped folder, bytes as on disk.
  virtual void viewDragAction(const std::string& path) = 0;
  // Several folders dropped at once (in the order of the drag); a page that
  // takes one folder takes the first.
  virtual void viewDragFolders(const std::vector<std::string>& paths) {
    if (!paths.empty()) viewDragAction(paths.front());
  }

 protected:
  ~DragViewDelegate() = default;
};

class DragView : public QWidget {
  Q_OBJECT
 public:
  explicit DragView(QWidget* parent = nullptr);

  void setDelegate(DragViewDelegate* delegate) { m_delegate = delegate; }  // not owned
  void viewDragAction(const std::string& path);

  // The first local path of a text/uri-list, bytes as on disk (percent
  // escapes decoded without a round trip through text); empty when none.
  static std::string firstLocalPath(const QByteArray& uriList);
  // Every local path of a text/uri-list, in its order (others left out).
  static std::vector<std::string> localPaths(const QByteArray& uriList);
  // True when `path` names an existing folder (links followed): what a drop accepts.
  static bool isFolder(const std::string& path);
  // What a drop of `data` does: true when accepted.
  bool performDragOperation(const QMimeData* data);
  bool isDragHovering() const { return m_hovering; }

 Q_SIGNALS:
  void dragHoverChanged(bool hovering);

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void setHovering(bool hovering);
  DragViewDelegate* m_delegate = nullptr;
  bool m_hovering = false;
};

}  // namespace twinsift::widgets
