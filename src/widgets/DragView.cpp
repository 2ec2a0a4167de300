// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/DragView.h"

#include <sys/stat.h>

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>

#include "platform/SystemLog.h"

namespace twinsift::widgets {

namespace {
// Accepts drags that offer a URI list or TIFF data, and turns a dropped list into folder paths for
// the delegate. Entering a drag checks the formats only; the paths are examined at the drop, in
// performDragOperation(), whose result decides whether the drop is accepted. The hover flag is set
// on enter and cleared on leave or drop, and its signal is sent only when it changes.
const QString kUriList = QStringLiteral("text/uri-list");
const QString kTiff = QStringLiteral("image/tiff");
}  // namespace

DragView::DragView(QWidget* parent) : QWidget(parent) { setAcceptDrops(true); }

void DragView::viewDragAction(const std::string& path) {
  if (m_delegate) m_delegate->viewDragAction(path);
}

bool DragView::isFolder(const std::string& path) {
  struct stat st {};
  // stat() follows symbolic links, so a link to a folder counts as a folder; a path that cannot be
  // examined does not.
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

namespace {
// The local path of one line of a text/uri-list; empty when it is none.
std::string localPathOfLine(const QByteArray& line) {
  if (!line.startsWith("file:")) return {};
  QByteArray rest = line.mid(5);
  if (rest.startsWith("//")) {
    rest = rest.mid(2);
    const qsizetype slash = rest.indexOf('/');
    if (slash < 0) return {};
    const QByteArray host = rest.left(slash);
    if (!host.isEmpty() && host != "localhost") return {};
    rest = rest.mid(slash);
  }
  // Decoding stays in bytes, so a file name that is not UTF-8 survives: "%20" becomes a blank and
  // "%FF" the single byte 0xFF.
  return QByteArray::fromPercentEncoding(rest).toStdString();
}
}  // namespace

std::string DragView::firstLocalPath(const QByteArray& uriList) {
  for (QByteArray line : uriList.split('\n')) {
    // Lines of a URI list end in CR LF; the split leaves the CR, which trimming removes.
    line = line.trimmed();
    if (line.isEmpty() || line.startsWith('#')) continue;
    // The first line that is neither blank nor a comment settles the result, even when it is not
    // local; localPaths() skips such a line and goes on.
    return localPathOfLine(line);
  }
  return {};
}

std::vector<std::string> DragView::localPaths(const QByteArray& uriList) {
  std::vector<std::string> out;
  for (QByteArray line : uriList.split('\n')) {
    line = line.trimmed();
    if (line.isEmpty() || line.startsWith('#')) continue;
    if (std::string path = localPathOfLine(line); !path.empty()) out.push_back(std::move(path));
  }
  return out;
}

bool DragView::performDragOperation(const QMimeData* data) {
  // The first of the two kinds the drag offers decides.
  for (const QString& format : data->formats()) {
    if (format == kTiff) {
      if (data->data(kTiff).isEmpty()) {
        platform::NSLog("Error: MyNSView performDragOperation zPasteboardData == nil");
        return false;
      }
      update();
      return true;
    }
    if (format == kUriList) {
      const std::string path = firstLocalPath(data->data(kUriList));
      // The first entry must be a folder, or the whole drop is refused: a file followed by a
      // folder fails, while a folder followed by a file opens that folder.
      if (!isFolder(path)) return false;
      std::vector<std::string> folders;
      for (auto& p : localPaths(data->data(kUriList)))
        if (isFolder(p)) folders.push_back(std::move(p));
      if (folders.size() > 1 && m_delegate) {
        m_delegate->viewDragFolders(folders);
      } else {
        viewDragAction(path);
      }
      return true;
    }
  }
  platform::NSLog("Error MyNSView performDragOperation");
  return false;
}

void DragView::setHovering(bool hovering) {
  if (m_hovering == hovering) return;
  m_hovering = hovering;
  Q_EMIT dragHoverChanged(hovering);
}

void DragView::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasFormat(kUriList) || event->mimeData()->hasFormat(kTiff)) {
    event->setDropAction(Qt::CopyAction);
    event->accept();
    setHovering(true);
  }
}

void DragView::dragLeaveEvent(QDragLeaveEvent* event) {
  setHovering(false);
  QWidget::dragLeaveEvent(event);
}

void DragView::dropEvent(QDropEvent* event) {
  // Hovering ends before the drop is handled, so listeners hear of it before the delegate is
  // called.
  setHovering(false);
  if (performDragOperation(event->mimeData())) {
    event->setDropAction(Qt::CopyAction);
    event->accept();
  } else {
    event->ignore();
  }
  update();
}

}  // namespace twinsift::widgets
