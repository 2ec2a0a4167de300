// SPDX-License-Identifier: GPL-3.0-or-later
// The duplicate finder with several folders: the start page's list with a
// reference folder, the results with the reference copies locked and the
// others ticked by the "Select" menu, the menu itself, and the editor of
// the exclusions.
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>

#include "Screens.h"
#include "app/mainwindow/DuplicateMainWindowController.h"
#include "dupscreen/SameFileDeleteViewController.h"
#include "dupscreen/SearchFolderList.h"
#include "dupengine/ExclusionList.h"
#include "widgets/ExclusionListEditor.h"
#include "widgets/NewOutlineView.h"

using namespace twinsift;

namespace {

// Builds three folders with known copies, then drives the duplicate finder's own window through
// listing, scanning and selecting, saving a picture at each stage. The order matters: the first
// folder added becomes the reference, and the rule and menu pictures need the scan's results. The
// files are written with real contents, so the scan has actual duplicates to find.
void write(const QString& path, const QByteArray& data) {
  QDir().mkpath(path.section('/', 0, -2));
  QFile f(path);
  if (f.open(QIODevice::WriteOnly)) f.write(data);
}

// Folder names go to the finder as file system bytes, not as QString.
std::string bytes(const QString& path) { return QFile::encodeName(path).toStdString(); }

}  // namespace

bool renderDuplicateReferences(app::DuplicateMainWindowController& controller, const QString& tmp, const QString& out) {
  QWidget* window = controller.window();
  auto* vc = controller.sameFileDeleteVC();
  const QString originals = tmp + QStringLiteral("/Photo library");
  const QString inbox = tmp + QStringLiteral("/Downloads");
  const QString phone = tmp + QStringLiteral("/Phone import");
  // The photo lies in all three folders, the video in the library and the phone folder, and the
  // notes only outside the library, so one group has no reference copy.
  const QByteArray photo(2300 * 1024, 'p'), video(9000 * 1024, 'v'), notes("packing list\n");
  write(originals + QStringLiteral("/2024/Lisbon/IMG_2041.jpg"), photo);
  write(inbox + QStringLiteral("/IMG_2041.jpg"), photo);
  write(phone + QStringLiteral("/DCIM/IMG_2041 (1).jpg"), photo);
  write(originals + QStringLiteral("/2024/Harbour.mov"), video);
  write(phone + QStringLiteral("/DCIM/Harbour.mov"), video);
  write(inbox + QStringLiteral("/notes/packing.txt"), notes);
  write(phone + QStringLiteral("/packing.txt"), notes);

  window->resize(800, 506);
  controller.backButtonAction();
  auto* list = vc->searchFolderList();
  // Emptied first so that index 0 below is surely the photo library.
  list->clear();
  list->addFolders({bytes(originals), bytes(inbox), bytes(phone)});
  list->setReference(0, true);
  bool ok = saveScreen(window, out, QStringLiteral("4-duplicates-several-folders.png"));

  vc->scanFolderList();
  // Waits in steps of 20 ms, at most 400 times or about 8 seconds, while the event loop keeps
  // running. After that the pictures are taken whether or not the scan has finished.
  for (int i = 0; i < 400 && !vc->bSearchFinished(); ++i) settleScreens(20);
  settleScreens(100);
  vc->selectByRule({dup::KeepRule::InReferenceFolder, {}});
  vc->outline()->expandAll();
  ok &= saveScreen(window, out, QStringLiteral("4-duplicates-reference-locked.png"));

  // popup() returns at once, where exec() would block here until the menu closed.
  vc->selectMenu()->popup(vc->selectButton()->mapToGlobal(QPoint(0, 0)));
  settleScreens(100);
  ok &= saveScreen(vc->selectMenu(), out, QStringLiteral("4-duplicates-select-menu.png"));
  vc->selectMenu()->hide();

  widgets::ExclusionListEditor editor;
  editor.setPatterns({"*.tmp", "node_modules", dup::ExclusionList::folderPattern(bytes(tmp + "/Videos/Archive")),
                      "/srv/*/cache"});
  editor.resize(460, 260);
  editor.show();
  ok &= saveScreen(&editor, out, QStringLiteral("4-duplicates-exclusions-editor.png"));
  // Leaves no sample folders in the controller's list, which outlives this function.
  list->clear();
  return ok;
}
