// SPDX-License-Identifier: GPL-3.0-or-later
// The map of the space painted into an image: the core's layout and cushions
// (TreemapLayout.h), then the folder and file names where they fit. Qt Gui
// only (no widgets), so that twinsift-cli can draw the map offscreen too.
//
// Any thread: QImage and QPainter on an image need no GUI thread.
#pragma once

#include <QFont>
#include <QImage>
#include <QSize>
#include <memory>
#include <string>

#include "treemap/TreemapLayout.h"

namespace twinsift::treemap {

struct RenderTimes {
  double layoutMs = 0, shadeMs = 0, namesMs = 0;
};

struct Rendered {
  std::shared_ptr<const TreeSnapshot> snapshot;
  Layout layout;  // in device pixels: logical × the image's device pixel ratio
  QImage image;   // with that device pixel ratio set
};

// The map of item `root` of the snapshot, `size` logical pixels at `dpr`.
// `font` names the folders and files (its pixel size is scaled by dpr).
Rendered renderTreemap(std::shared_ptr<const TreeSnapshot> snapshot, uint32_t root, QSize size, qreal dpr,
                       const QFont& font, RenderTimes* times = nullptr);

// The font the map writes names in (a QGuiApplication must exist).
QFont treemapFont();

// Scans are done: draws the whole tree into a PNG file of width × height
// pixels (times the application's device pixel ratio: QT_SCALE_FACTOR=2
// doubles them). Makes an offscreen QGuiApplication when there is none.
// false with `error` set when the file cannot be written.
bool writeTreemapPng(std::shared_ptr<const large::FileTree> tree, const std::string& file, int width, int height,
                     std::string& error);

}  // namespace twinsift::treemap
