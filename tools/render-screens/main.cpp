// SPDX-License-Identifier: GPL-3.0-or-later
// Renders each page of the main window to PNG files, offscreen:
//
//   twinsift-render-screens OUTDIR
//
// Pages: the duplicate finder's start, progress and results pages (results
// from a small fixture of real files in a temporary folder), a category of
// the results, and the Large File Finder tab. QT_SCALE_FACTOR=2 renders at
// twice the pixel density.
#include <sys/stat.h>
#include <utime.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

#include "app/mainwindow/DuplicateMainWindowController.h"
#include "app/mainwindow/ImageView.h"
#include "dupscreen/DuplicateOutlineModel.h"
#include "dupscreen/NewOutlineView.h"
#include "dupscreen/SameFileDeleteViewController.h"
#include "dupscreen/WorkspaceIconProvider.h"
#include "platform/NotificationCenter.h"
#include "platform/QtMainThread.h"
#include "platform/WorkspaceIcons.h"

using namespace twinsift;
using dup::SimpleNodeData;
using dup::SimpleTreeNode;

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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTDIR\n", argv[0]);
    return 2;
  }
  if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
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

  controller.selectFileListButtonAction();
  ok &= save(window, out, QStringLiteral("5-large-files-start.png"));
  return ok ? 0 : 1;
}
