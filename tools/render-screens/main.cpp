// SPDX-License-Identifier: GPL-3.0-or-later
// Renders each page of the main window to PNG files, offscreen:
//
//   twinsift-render-screens OUTDIR [FOLDER]
//
// Pages: the duplicate finder's start, progress and results pages (results
// from a small fixture of real files in a temporary folder), a category of
// the results, the results of scans that have nothing to show (a folder that
// cannot be read, one moved away mid-scan, an empty one), copies of one file
// at the default width, sorted by name, ticked, the removal's confirmation,
// a removal that leaves a copy (its list, the line after it), the padlock
// without an authentication agent, the Large File Finder tab (start page,
// list page while scanning and after, its map of the space beside and below
// the list, zoomed into a folder, its error states, the removal's
// confirmation and progress window), the tray menu's rows and the tray
// icon's states, the update window's states, the preferences window's panes
// and the About window. With FOLDER, also the Large File Finder tab on that
// folder (for example /usr), with the map. QT_SCALE_FACTOR=2 renders at twice
// the pixel density.
#include <pwd.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QHeaderView>
#include <QPushButton>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <functional>

#include "Screens.h"
#include "app/mainwindow/DuplicateMainWindowController.h"
#include "dupscreen/DuplicateOutlineModel.h"
#include "dupscreen/RemovalConfirmation.h"
#include "dupscreen/SameFileDeleteViewController.h"
#include "dupscreen/WorkspaceIconProvider.h"
#include "largefiles/Controller.h"
#include "largefiles/FileNode.h"
#include "largefiles/LargeFileMap.h"
#include "largefiles/LargeFileOutlineModel.h"
#include "largefiles/ListFileViewController.h"
#include "largefiles/OVProgressView.h"
#include "largefiles/ProgressWindowController.h"
#include "largefiles/TreemapView.h"
#include "platform/NotificationCenter.h"
#include "platform/QtMainThread.h"
#include "platform/UserDefaults.h"
#include "removal/OvAuthorization.h"
#include "platform/WorkspaceIcons.h"
#include "widgets/ImageView.h"
#include "widgets/NewOutlineView.h"
#include "widgets/ReportSheet.h"
#include "widgets/TCImageButton.h"

using namespace twinsift;
using dup::SimpleNodeData;
using dup::SimpleTreeNode;

bool renderTray(const QString& out);  // TrayPages.cpp
bool renderUpdate(const QString& out);  // UpdatePages.cpp
bool renderDuplicateReferences(twinsift::app::DuplicateMainWindowController& controller, const QString& tmp,
                               const QString& out);  // ReferencePages.cpp
bool renderPreferences(const QString& out);  // PrefsPages.cpp

namespace {

void settle(int ms = 50) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

bool save(QWidget* w, const QString& dir, const QString& name) {
  settle();
  const QString path = dir + QLatin1Char('/') + name;
  if (!w->grab().save(path)) {
    std::fprintf(stderr, "render-screens: cannot write %s\n", qPrintable(path));
    return false;
  }
  std::printf("%s\n", qPrintable(path));
  return true;
}

// A group of copies of one file under `root`: real files with a date.
std::shared_ptr<SimpleTreeNode> group(dupscreen::WorkspaceIconProvider& icons, const QString& root,
                                      const QStringList& relPaths, const QByteArray& content, qint64 repeat,
                                      const QString& ext) {
  QByteArray data;
  for (qint64 i = 0; i < repeat; ++i) data += content;
  auto g = SimpleTreeNode::treeNodeWithData(
      SimpleNodeData::groupDataWithName(QFile::encodeName(relPaths.first().section('/', -1)).toStdString()));
  auto* gd = static_cast<SimpleNodeData*>(g->nodeData().get());
  gd->extendName = ext.toStdString();
  gd->iconRep = icons.iconForFileType(ext.toStdString());
  long day = 0;
  for (const QString& rel : relPaths) {
    const QString full = root + QLatin1Char('/') + rel;
    QDir().mkpath(full.section('/', 0, -2));
    QFile f(full);
    if (f.open(QIODevice::WriteOnly)) f.write(data);
    f.close();
    const std::string path = QFile::encodeName(full).toStdString();
    auto leaf = SimpleTreeNode::treeNodeWithData(SimpleNodeData::leafDataWithName(path));
    auto* ld = static_cast<SimpleNodeData*>(leaf->nodeData().get());
    ld->fileSize = static_cast<uint64_t>(data.size());
    ld->iconRep = icons.iconForFile(path);
    ld->ModificationDate = std::chrono::system_clock::time_point(std::chrono::seconds(1765000000 - day++ * 86400 * 9));
    gd->fileSize += ld->fileSize;
    g->insertChild(leaf, g->numberOfChildren());
  }
  return g;
}

// Sparse files: the sizes of a real disk without writing the bytes.
void sparse(const QString& root, const QString& rel, qint64 size) {
  const QString full = root + QLatin1Char('/') + rel;
  QDir().mkpath(full.section('/', 0, -2));
  QFile f(full);
  if (f.open(QIODevice::WriteOnly)) f.resize(size);
}

// Runs a real scan of `folder` on the duplicate screen and waits for its
// page to settle.
void scan(dupscreen::SameFileDeleteViewController* vc, const QString& folder) {
  vc->viewDragAction(QFile::encodeName(folder).toStdString());
  for (int i = 0; i < 400 && !vc->bSearchFinished(); ++i) settle(20);
  settle(100);
}

// The results page of scans that have nothing to show: a folder that
// cannot be read, one moved away during the scan, an empty one.
bool renderDuplicateScanOutcomes(app::DuplicateMainWindowController& controller, const QString& tmp,
                                 const QString& out) {
  QWidget* window = controller.window();
  auto* vc = controller.sameFileDeleteVC();
  const QString base = tmp + QStringLiteral("/outcomes");
  const QString closed = base + QStringLiteral("/Private papers");
  const QString moving = base + QStringLiteral("/Camera import");
  const QString empty = base + QStringLiteral("/New folder");
  for (const QString& f : {closed, moving, empty}) QDir().mkpath(f);
  ::chmod(QFile::encodeName(tmp).constData(), 0755);
  ::chmod(QFile::encodeName(base).constData(), 0755);
  QFile(closed + QStringLiteral("/a.txt")).open(QIODevice::WriteOnly);
  ::chmod(QFile::encodeName(closed).constData(), 0);
  for (const char* name : {"/IMG_1.jpg", "/IMG_1 copy.jpg"}) {
    QFile f(moving + QLatin1String(name));
    if (f.open(QIODevice::WriteOnly)) f.write(QByteArray(4096, 'j'));
  }
  // Read with the rights of nobody (as root a folder of mode 000 is still
  // readable); the folder being imported moves away once it is walked.
  const std::string closedPath = QFile::encodeName(closed).toStdString();
  const std::string movingPath = QFile::encodeName(moving).toStdString();
  vc->setSearchWorkerHook([closedPath](const std::string& path) {
    if (path == closedPath) ::setfsuid(65534);
  });
  vc->setSearchWalkedHook([movingPath](const std::string& path) {
    if (path == movingPath) ::rename(path.c_str(), (path + " (moved)").c_str());
  });
  bool ok = true;
  scan(vc, closed);
  ok &= save(window, out, QStringLiteral("4-duplicates-cannot-be-read.png"));
  scan(vc, moving);
  ok &= save(window, out, QStringLiteral("4-duplicates-moved-away.png"));
  scan(vc, empty);
  ok &= save(window, out, QStringLiteral("4-duplicates-empty-folder.png"));
  vc->setSearchWorkerHook({});
  vc->setSearchWalkedHook({});
  ::chmod(QFile::encodeName(closed).constData(), 0755);
  return ok;
}

// The confirmation that is up with the trash chosen, then back to the
// deletion; and one where clones are offered (a volume that makes them),
// with the clones chosen.
bool renderRemovalModes(dupscreen::SameFileDeleteViewController* vc, const QString& out) {
  bool ok = true;
  if (auto* confirm = vc->currentConfirmation()) {
    confirm->setMode(removal::RemovalMode::Trash);
    settle(50);
    ok &= save(confirm, out, QStringLiteral("4-duplicates-confirm-trash.png"));
    confirm->setMode(removal::RemovalMode::Delete);
  }
  dupscreen::RemovalConfirmation clones(nullptr, 3, QStringLiteral("18.3 MB"), removal::RemovalMode::Clone, true);
  clones.show();
  settle(50);
  ok &= save(&clones, out, QStringLiteral("4-duplicates-confirm-clones.png"));
  return ok;
}

// Copies of one file deep in different folders, found by a real scan, at
// the default width: each copy's path relative to the folder, cut where the
// copies agree; the page sorted by name; the removal's confirmation with its
// figures; a removal that leaves a copy, its list and the line it leaves;
// the padlock where no authentication agent runs.
bool renderDuplicateCopies(app::DuplicateMainWindowController& controller, const QString& tmp, const QString& out) {
  QWidget* window = controller.window();
  auto* vc = controller.sameFileDeleteVC();
  const QString root = tmp + QStringLiteral("/Pictures");
  struct Copies {
    QStringList paths;
    qint64 kib;
  } sets[] = {
      {{"Camera/2023/Summer/Portugal/random2.bin", "Backup/old laptop/Pictures/Camera/2023/Summer/random2.bin",
        "Phone/DCIM/Camera/random2.bin"}, 6000},
      {{"2024/Lisbon/IMG_2041.jpg", "Backup/2024/Lisbon/IMG_2041.jpg"}, 2300},
      {{"Scans/Tax return 2023.pdf", "Downloads/Tax return 2023.pdf"}, 812},
      {{"Music/Fado/Barco negro.mp3", "Old music/Fado/Barco negro.mp3"}, 5120},
  };
  char fill = 'a';
  for (const auto& set : sets) {
    const QByteArray data(set.kib * 1024, fill++);
    for (const QString& rel : set.paths) {
      QDir().mkpath((root + QLatin1Char('/') + rel).section('/', 0, -2));
      QFile f(root + QLatin1Char('/') + rel);
      if (f.open(QIODevice::WriteOnly)) f.write(data);
    }
  }
  window->resize(800, 506);
  scan(vc, root);
  vc->outline()->expandAll();
  bool ok = save(window, out, QStringLiteral("4-duplicates-copies-at-800px.png"));

  // A click on the "Name" header.
  auto* header = vc->outline()->header();
  const int name = dupscreen::DuplicateOutlineModel::NameColumn;
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                    QPoint(header->sectionViewportPosition(name) + 20, header->height() / 2));
  vc->outline()->expandAll();
  ok &= save(window, out, QStringLiteral("4-duplicates-sorted-by-name.png"));

  // Two copies of random2.bin and one of the photo, which stays: the
  // removal goes with the rights of nobody for it (offscreen, as root).
  const auto tree = vc->treeData();
  std::string stays;
  for (size_t g = 0; g < tree->numberOfChildren(); ++g) {
    auto group = tree->simpleChildAtIndex(g);
    const std::string groupName = static_cast<SimpleNodeData*>(group->nodeData().get())->name;
    if (groupName == "random2.bin" || groupName == "IMG_2041.jpg") vc->outlineViewSetObjectValue(group);
    if (groupName == "IMG_2041.jpg")
      stays = static_cast<SimpleNodeData*>(group->simpleChildAtIndex(0)->nodeData().get())->name;
  }
  vc->setRemoveButtonState();
  vc->setSelectCount();
  ok &= save(window, out, QStringLiteral("4-duplicates-ticked.png"));
  vc->removeBtnClicked();
  settle(200);
  QMessageBox* confirm = vc->currentAlert();
  if (confirm) ok &= save(confirm, out, QStringLiteral("4-duplicates-confirm.png"));
  ok &= renderRemovalModes(vc, out);
  ::chmod(QFile::encodeName(tmp).constData(), 0755);
  vc->setRemoveWorkerHook([stays](const std::string& path) { ::setfsuid(path == stays ? 65534 : 0); });
  if (confirm)
    for (QAbstractButton* b : confirm->buttons())
      if (confirm->buttonRole(b) == QMessageBox::AcceptRole) b->click();
  for (int i = 0; i < 300 && !vc->currentReport(); ++i) settle(20);
  if (auto* report = vc->currentReport()) {
    ok &= save(report, out, QStringLiteral("4-duplicates-removal-report.png"));
    report->okButton()->click();
  }
  settle(1200);  // the puff at the bin has gone
  ok &= save(window, out, QStringLiteral("4-duplicates-after-removal.png"));
  vc->setRemoveWorkerHook({});

  // The padlock with an elevation tool that answers as pkexec does where no
  // authentication agent runs.
  const QString tool = tmp + QStringLiteral("/pkexec-without-agent");
  QFile script(tool);
  if (script.open(QIODevice::WriteOnly)) {
    script.write("#!/bin/sh\necho 'Error executing command as another user: No authentication agent found.' >&2\n"
                 "exit 127\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  auto& defaults = platform::UserDefaults::standardUserDefaults();
  defaults.setString(removal::OvAuthorization::kElevationToolKey, QFile::encodeName(tool).toStdString());
  vc->lockButton()->click();
  settle(100);
  if (QMessageBox* refused = vc->currentAlert()) {
    ok &= save(refused, out, QStringLiteral("4-duplicates-padlock-no-agent.png"));
    refused->accept();
  }
  defaults.removeObjectForKey(removal::OvAuthorization::kElevationToolKey);
  settle();
  return ok;
}

// Waits until the Large File Finder's map shows the tree as it is.
void waitForMap(large::ListFileViewController* screen) {
  large::TreemapView* view = screen->map()->view();
  for (int i = 0; i < 500 && (!view->rendered() || view->isBusy()); ++i) settle(20);
}

// The Large File Finder's list page while a scan runs and after it, with
// ticks; the confirmation sheet and the removal window.
bool renderLargeFiles(app::DuplicateMainWindowController& controller, const QString& tmp, const QString& out) {
  QWidget* window = controller.window();
  auto* screen = controller.listFileVC();
  const QString root = tmp + QStringLiteral("/Home folder");
  const qint64 mb = 1000 * 1000;
  sparse(root, QStringLiteral("Videos/Harbour at dusk.mkv"), 4200 * mb);
  sparse(root, QStringLiteral("Videos/Lisbon trip/day 1.mp4"), 1830 * mb);
  sparse(root, QStringLiteral("Videos/Lisbon trip/day 2.mp4"), 1214 * mb);
  sparse(root, QStringLiteral("Videos/Lisbon trip/tram 28.mov"), 388 * mb);
  sparse(root, QStringLiteral("Downloads/debian-12.5.0-amd64-DVD-1.iso"), 3900 * mb);
  sparse(root, QStringLiteral("Downloads/Tax return 2023.pdf"), 2 * mb);
  sparse(root, QStringLiteral("Projects/site/node_modules/pack.tar.gz"), 640 * mb);
  sparse(root, QStringLiteral("Projects/site/README.md"), 4200);
  sparse(root, QStringLiteral("Projects/Editor.app/Contents/editor"), 96 * mb);
  sparse(root, QStringLiteral("Music/Fado/Estranha forma de vida.flac"), 48 * mb);
  sparse(root, QStringLiteral("Music/Fado/Barco negro.flac"), 41 * mb);
  sparse(root, QStringLiteral("backup.tar"), 2600 * mb);
  sparse(root, QStringLiteral("notes.txt"), 1800);
  QDir().mkpath(root + QStringLiteral("/Empty folder"));

  screen->viewDragAction(QFile::encodeName(root).toStdString());
  auto& core = large::Controller::getController();
  for (int i = 0; i < 100 && !core.isScanFinished(); ++i) settle(20);
  screen->model()->refresh();
  // As it looks part-way: the bar and the percentage as at 46 %.
  screen->progressView()->changeProgressValue(46.2f);
  screen->progressLabel()->setText(QStringLiteral("46.2%"));
  bool ok = save(window, out, QStringLiteral("6-large-files-scanning.png"));

  screen->reloadTreeList();  // the scan has ended: the page goes idle
  auto* model = screen->model();
  auto* view = screen->outlineView();
  auto row = [&](const char* name, const QModelIndex& parent = {}) {
    for (int r = 0; r < model->rowCount(parent); ++r)
      if (model->nodeAt(model->index(r, 0, parent))->displayName() == name) return model->index(r, 0, parent);
    return QModelIndex();
  };
  const QModelIndex videos = row("Videos");
  view->expand(videos);
  const QModelIndex trip = row("Lisbon trip", videos);
  view->expand(trip);
  screen->outlineViewSetObjectValue(row("day 1.mp4", trip));
  screen->outlineViewSetObjectValue(row("Harbour at dusk.mkv", videos));
  screen->outlineViewSetObjectValue(row("backup.tar"));
  view->setCurrentIndex(row("backup.tar"));
  waitForMap(screen);
  ok &= save(window, out, QStringLiteral("7-large-files-list.png"));

  screen->deleteFiles();
  settle(200);
  if (screen->alert()) ok &= save(screen->alert(), out, QStringLiteral("8-large-files-confirm.png"));
  if (screen->alert()) screen->alert()->reject();
  settle();

  large::ProgressWindowController progress(QStringLiteral("ProgressWindowController"), window);
  progress.showModal();
  progress.changeProgressValue(50, QFile::encodeName(root + QStringLiteral("/Videos/Harbour at dusk.mkv")).toStdString());
  ok &= save(progress.window(), out, QStringLiteral("9-large-files-removing.png"));
  progress.window()->hide();
  return ok;
}

// The Large File Finder's map of the space on the fixture's scan: wide,
// below and beside the list, zoomed into a folder with an item under the
// pointer.
bool renderLargeFileMap(app::DuplicateMainWindowController& controller, const QString& out) {
  QWidget* window = controller.window();
  auto* screen = controller.listFileVC();
  large::LargeFileMap* map = screen->map();
  window->resize(1200, 800);
  waitForMap(screen);
  bool ok = save(window, out, QStringLiteral("7-large-files-map.png"));
  map->setBelow(false);
  waitForMap(screen);
  ok &= save(window, out, QStringLiteral("7-large-files-map-beside.png"));
  map->setBelow(true);
  large::FileNode* videos = nullptr;
  for (large::FileNode* n : screen->rootNodeArr()->nodes())
    if (n->name() == "Videos") videos = n;
  large::TreemapView* view = map->view();
  if (videos) {
    view->zoomIn(videos);
    waitForMap(screen);
    for (large::FileNode* n : videos->children())
      if (n->name() == "Lisbon trip" && !n->children().empty()) {
        QTest::mouseMove(view, view->rectOf(n->children().front()).center().toPoint());
        settle();
      }
    ok &= save(window, out, QStringLiteral("7-large-files-map-zoomed.png"));
    view->zoomIn(nullptr);
    waitForMap(screen);
  }
  window->resize(800, 506);
  waitForMap(screen);
  return ok;
}

// The Large File Finder tab with its map on a folder of the machine.
bool renderLargeFilesOf(app::DuplicateMainWindowController& controller, const QString& folder, const QString& out) {
  QWidget* window = controller.window();
  auto* screen = controller.listFileVC();
  window->resize(1200, 800);
  screen->map()->splitter()->setSizes({1, 2});  // the map the larger part
  screen->viewDragAction(QFile::encodeName(folder).toStdString());
  auto& core = large::Controller::getController();
  while (!core.isScanFinished()) settle(100);
  screen->reloadTreeList();
  waitForMap(screen);
  QString name = QDir(folder).dirName();
  if (name.isEmpty()) name = QStringLiteral("root");
  const bool ok = save(window, out, QStringLiteral("17-large-files-map-of-%1.png").arg(name));
  window->resize(800, 506);
  return ok;
}

// Runs `scan` with the effective user nobody when the tool runs as root
// (root reads a folder of mode 000), and waits until the scan has ended.
void scanAsNobody(const std::function<void()>& scan) {
  auto& core = large::Controller::getController();
  const passwd* pw = ::geteuid() == 0 ? ::getpwnam("nobody") : nullptr;
  const bool switched = pw && ::setegid(pw->pw_gid) == 0 && ::seteuid(pw->pw_uid) == 0;
  scan();
  if (core.eumeRoot()) core.eumeRoot()->waitUntilFinished();
  if (switched && (::seteuid(0) != 0 || ::setegid(0) != 0)) std::fprintf(stderr, "cannot become root again\n");
}

// The Large File Finder's list sorted by name, what it says when the chosen
// folder cannot be read, is gone or is empty, a sub-folder that cannot be
// read, and the sheet of what a removal left.
bool renderLargeFileStates(app::DuplicateMainWindowController& controller, const QString& tmp, const QString& out) {
  QWidget* window = controller.window();
  auto* screen = controller.listFileVC();
  auto* view = screen->outlineView();
  auto& core = large::Controller::getController();
  auto path = [](const QString& p) { return QFile::encodeName(p).toStdString(); };
  auto finish = [&] {
    for (int i = 0; i < 100 && !core.isScanFinished(); ++i) settle(20);
    screen->reloadTreeList();
  };
  ::chmod(QFile::encodeName(tmp).constData(), 0755);  // nobody passes through

  screen->backButtonAction();
  screen->viewDragAction(path(tmp + QStringLiteral("/Home folder")));
  finish();
  view->sortByColumn(large::LargeFileOutlineModel::Name, Qt::AscendingOrder);
  bool ok = save(window, out, QStringLiteral("10-large-files-sorted-by-name.png"));
  view->sortByColumn(large::LargeFileOutlineModel::Size, Qt::DescendingOrder);

  const QString locked = tmp + QStringLiteral("/Locked folder");
  sparse(locked, QStringLiteral("private.bin"), 1000);
  const QString mixed = tmp + QStringLiteral("/Shared folder");
  sparse(mixed, QStringLiteral("Reports/2023.pdf"), 2400 * 1000);
  sparse(mixed, QStringLiteral("Another user's/archive.tar"), 90 * 1000 * 1000);
  sparse(mixed, QStringLiteral("slides.odp"), 740 * 1000);
  ::chmod(QFile::encodeName(locked).constData(), 0);
  ::chmod(QFile::encodeName(mixed + QStringLiteral("/Another user's")).constData(), 0);
  screen->backButtonAction();
  scanAsNobody([&] { screen->viewDragAction(path(locked)); });
  finish();
  ok &= save(window, out, QStringLiteral("11-large-files-cannot-be-read.png"));
  screen->backButtonAction();
  scanAsNobody([&] { screen->viewDragAction(path(mixed)); });
  finish();
  ok &= save(window, out, QStringLiteral("12-large-files-sub-folder-cannot-be-read.png"));
  ::chmod(QFile::encodeName(locked).constData(), 0755);
  ::chmod(QFile::encodeName(mixed + QStringLiteral("/Another user's")).constData(), 0755);

  const QString moving = tmp + QStringLiteral("/Camera import");
  sparse(moving, QStringLiteral("DCIM/IMG_0001.JPG"), 3 * 1000 * 1000);
  core.setFolderHook([&](const large::FileNode* folder) {
    if (folder->name() == "DCIM") ::rename(QFile::encodeName(moving).constData(), QFile::encodeName(moving + QStringLiteral(" (moved)")).constData());
  });
  screen->backButtonAction();
  screen->viewDragAction(path(moving));
  if (core.eumeRoot()) core.eumeRoot()->waitUntilFinished();
  core.setFolderHook(nullptr);
  finish();
  ok &= save(window, out, QStringLiteral("13-large-files-folder-gone.png"));

  QDir().mkpath(tmp + QStringLiteral("/Nothing here"));
  screen->backButtonAction();
  screen->viewDragAction(path(tmp + QStringLiteral("/Nothing here")));
  finish();
  ok &= save(window, out, QStringLiteral("14-large-files-empty.png"));

  // A removal that leaves an item: it changed after the scan.
  const QString removing = tmp + QStringLiteral("/Old downloads");
  sparse(removing, QStringLiteral("installer.run"), 120 * 1000 * 1000);
  sparse(removing, QStringLiteral("still writing.part"), 64 * 1000 * 1000);
  screen->backButtonAction();
  screen->viewDragAction(path(removing));
  finish();
  screen->setAllSelectOrNoSelect();
  sparse(removing, QStringLiteral("still writing.part"), 65 * 1000 * 1000);
  screen->doRemoveAction();
  for (int i = 0; i < 250 && (core.isRemoving() || !screen->stayedSheet()); ++i) settle(20);
  if (screen->stayedSheet()) {
    ok &= save(window, out, QStringLiteral("15-large-files-removal-left-items.png"));
    ok &= save(screen->stayedSheet(), out, QStringLiteral("15-large-files-removal-left-items-sheet.png"));
    screen->stayedSheet()->close();
  } else {
    std::fprintf(stderr, "the removal left nothing to list\n");
    ok = false;
  }
  return ok;
}

}  // namespace

// For the pages drawn in the other files.
void settleScreens(int ms) { settle(ms); }
bool saveScreen(QWidget* w, const QString& dir, const QString& name) { return save(w, dir, name); }

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: %s OUTDIR [FOLDER]\n", argv[0]);
    return 2;
  }
  if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Settings of its own: the user's are neither read (they would change what
  // is drawn) nor written.
  QTemporaryDir config;
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
  QApplication app(argc, argv);
  platform::QtMainThread::install();
  platform::WorkspaceIcons::install();
  // Without a locale (plain C) show dates as a typical desktop would.
  if (QLocale().name() == QLatin1String("C")) QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  const QString out = QString::fromLocal8Bit(argv[1]);
  if (!QDir().mkpath(out)) {
    std::fprintf(stderr, "render-screens: cannot create %s\n", argv[1]);
    return 1;
  }

  app::DuplicateMainWindowController controller;
  controller.showWindow();
  QWidget* window = controller.window();
  auto* vc = controller.sameFileDeleteVC();
  bool ok = save(window, out, QStringLiteral("1-duplicates-start.png"));

  // Progress page, part-way through a scan.
  QTemporaryDir tmp;
  const QString root = tmp.path() + QStringLiteral("/Holiday photos and papers");
  QDir().mkpath(root);
  vc->updatePathString(QFile::encodeName(root).toStdString());
  controller.changeToProgressView();
  vc->applyPrograss(42);
  vc->imageView()->setIcon(platform::WorkspaceIcons::iconForFileType(QStringLiteral("jpg")));
  vc->nameTextStr()->setText(root + QStringLiteral("/2024/Lisbon/IMG_2041.jpg"));
  ok &= save(window, out, QStringLiteral("2-duplicates-progress.png"));

  // Results from a small fixture.
  dupscreen::WorkspaceIconProvider icons;
  auto tree = SimpleTreeNode::treeNodeWithData(SimpleNodeData::groupDataWithName("Root"));
  const QByteArray chunk(1024, 'x');
  tree->insertChild(group(icons, root, {"2024/Lisbon/IMG_2041.jpg", "Backup/IMG_2041.jpg", "Phone/IMG_2041 (1).jpg"},
                          chunk, 2300, "jpg"), tree->numberOfChildren());
  tree->insertChild(group(icons, root, {"Papers/Tax return 2023.PDF", "Downloads/Tax return 2023.PDF"}, chunk, 812, "PDF"),
                    tree->numberOfChildren());
  tree->insertChild(group(icons, root, {"Music/Fado/Estranha forma de vida.mp3", "Old music/Estranha forma de vida.mp3"},
                          chunk, 5120, "mp3"), tree->numberOfChildren());
  tree->insertChild(group(icons, root, {"Videos/Harbour at dusk.mkv", "Backup/Harbour at dusk.mkv"}, chunk, 20480, "mkv"),
                    tree->numberOfChildren());
  tree->insertChild(group(icons, root, {"Projects/site.tar.gz", "Backup/site.tar.gz"}, chunk, 640, "gz"),
                    tree->numberOfChildren());
  tree->insertChild(group(icons, root, {"Notes/packing list.txt", "Desktop/packing list.txt", "Backup/packing list.txt"},
                          QByteArray("socks, charger, passport\n"), 3, "txt"), tree->numberOfChildren());
  vc->setAllTreeNode(tree);
  vc->constructSubtrees();
  vc->outline()->expand(vc->outlineModel()->index(0, 0));
  vc->outline()->expand(vc->outlineModel()->index(1, 0));
  vc->delayBtnChangeStateTime();
  controller.changeToDetailView();
  vc->outlineViewSetObjectValue(vc->treeData()->simpleChildAtIndex(0));
  vc->outline()->setCurrentIndex(vc->outlineModel()->index(1, 1, vc->outlineModel()->index(0, 0)));
  vc->setRemoveButtonState();
  vc->setSelectCount();
  ok &= save(window, out, QStringLiteral("3-duplicates-results.png"));

  platform::NotificationCenter::defaultCenter().post("refViewBgColor", platform::UserInfo{{"rowNum", 1}});
  ok &= save(window, out, QStringLiteral("4-duplicates-documents.png"));
  platform::NotificationCenter::defaultCenter().post("refViewBgColor", platform::UserInfo{{"rowNum", 4}});
  ok &= save(window, out, QStringLiteral("4-duplicates-empty-category.png"));
  platform::NotificationCenter::defaultCenter().post("refViewBgColor", platform::UserInfo{{"rowNum", 0}});
  window->resize(1200, 800);
  vc->outline()->expandAll();
  ok &= save(window, out, QStringLiteral("4-duplicates-results-wide.png"));
  window->resize(800, 506);

  ok &= renderDuplicateScanOutcomes(controller, tmp.path(), out);
  ok &= renderDuplicateCopies(controller, tmp.path(), out);
  ok &= renderDuplicateReferences(controller, tmp.path(), out);
  window->resize(800, 506);

  controller.selectFileListButtonAction();
  ok &= save(window, out, QStringLiteral("5-large-files-start.png"));
  ok &= renderLargeFiles(controller, tmp.path(), out);
  ok &= renderLargeFileMap(controller, out);
  ok &= renderTray(out);
  ok &= renderLargeFileStates(controller, tmp.path(), out);
  ok &= renderUpdate(out);
  ok &= renderPreferences(out);
  if (argc == 3) ok &= renderLargeFilesOf(controller, QFile::decodeName(argv[2]), out);
  return ok ? 0 : 1;
}
