// SPDX-License-Identifier: GPL-3.0-or-later
// The tray's pictures: the status menu's widget rows (as the XEmbed tray
// shows them) for a set of sample volumes, and the painted usage icon in its
// sizes and states on a light and a dark panel.
#include <QApplication>
#include <QPainter>
#include <QVBoxLayout>
#include <cstdio>

#include "widgets/Images.h"
#include "widgets/Localized.h"
#include "menubar/MenuItemView.h"
#include "menubar/TWVolumeInfo.h"
#include "menubar/UsageIcon.h"
#include "menubar/VolumeServices.h"
#include "platform/VolumeProbe.h"
#include "util/UtilityFunction.h"

using namespace twinsift;
using menubar::MenuItemView;

namespace {

// Renders the tray's pictures from made-up volumes. Each sample becomes a menu row, the rows are
// stacked by class in a plain column, and the column is grabbed as one image; the memory row is
// then grabbed again in its busy state. Separately, the usage icon is painted for every pairing of
// size, state and panel on one sheet. A failed save is reported and the remaining pictures are
// still made.
struct Sample {
  const char* name;
  int32_t volType;
  uint64_t total, free;
  bool canEject;
  bool busy;
};

MenuItemView* row(const Sample& s, int tag) {
  menubar::TWVolumeInfo vol;
  vol.volType = s.volType;
  vol.volIcon = platform::volumeIconName(s.volType);
  // The texts use decimal units and stop at GB, so a 2000 GB sample reads "2000.00 GB".
  const QString total = QString::fromStdString(util::UtilityFunction::convertVolSpace(s.total));
  const QString free = QString::fromStdString(util::UtilityFunction::convertVolSpace(s.free));
  auto* view = new MenuItemView(QRect(0, 0, 280, 40), static_cast<uint64_t>(s.volType), menubar::VolumeServices::volumeIcon(vol),
                                QIcon(), s.canEject, QString::fromUtf8(s.name), 0, total, free, nullptr, tag);
  // The constructor received the sizes only as texts; the raw counts are set here separately.
  view->nTotalSize = s.total;
  view->nFreeSize = s.free;
  view->errorValue = QStringLiteral("10");
  view->setUnmountsOnly(s.volType == menubar::kVolumeNetwork);
  if (s.busy) view->setBusy(true, widgets::localized("Ejecting..."));
  return view;
}

bool save(const QPixmap& pm, const QString& dir, const QString& name) {
  const QString path = dir + QLatin1Char('/') + name;
  // The image format follows from the file name's extension.
  if (!pm.save(path)) {
    std::fprintf(stderr, "render-screens: cannot write %s\n", qPrintable(path));
    return false;
  }
  std::printf("%s\n", qPrintable(path));
  return true;
}

}  // namespace

bool renderTray(const QString& out) {
  // Done before any row is built, since row() asks VolumeServices for its icon.
  menubar::VolumeServices::install();
  constexpr uint64_t GB = 1000ull * 1000 * 1000;
  // The rows as the menu stacks them, on the menu's background (a column
  // rather than a QMenu: a popup taller than the offscreen screen wraps).
  QWidget column;
  column.setBackgroundRole(QPalette::Base);
  column.setAutoFillBackground(true);
  auto* layout = new QVBoxLayout(&column);
  layout->setContentsMargins(0, 4, 0, 4);
  layout->setSpacing(0);
  const std::vector<std::pair<int32_t, std::vector<Sample>>> groups = {
      {0, {{"File System", 0, 256 * GB, 40 * GB, false, false}, {"Data", 0, 2000 * GB, 1500 * GB, false, false}}},
      {1, {{"USB STICK", 1, 32 * GB, 2 * GB, true, false}, {"Backup disk", 1, 1000 * GB, 600 * GB, true, true}}},
      {2, {{"Holiday DVD", 2, 4 * GB, 0, true, false}}},
      {3, {{"nas:/photos", 3, 8000 * GB, 3000 * GB, true, false}}},
      {4, {{"debian-12.img", 4, 1 * GB, GB / 20, true, false}}},
  };
  // The tag runs on across the groups, so the seven sample rows get 0 to 6 without repeats.
  int tag = 0;
  for (const auto& [cls, rows] : groups) {
    layout->addWidget(new menubar::CustomGreyBarView(QRect(0, 34, 280, 16), static_cast<uint64_t>(cls)));
    for (const auto& s : rows) layout->addWidget(row(s, tag++));
  }
  layout->addWidget(new menubar::CustomGreyBarView(QRect(0, 34, 280, 16), menubar::kMemoryRowClass));
  // These fixed texts use 1024-based units, unlike the volume rows: 25272795136 / 2^30 is 23.54,
  // where decimal units would give 25.27. Text and raw count must be changed together.
  auto* memory = new MenuItemView(QRect(0, 0, 280, 40), menubar::kMemoryRowClass, widgets::Images::icon(QStringLiteral("freememory")),
                                  QIcon(), false, QStringLiteral("Memory"), 0, QStringLiteral("23.54 GB"),
                                  QStringLiteral("20.29 GB"), nullptr, menubar::kMemoryRowTag);
  memory->nTotalSize = 25272795136ull;
  memory->nFreeSize = 21786238976ull;
  memory->errorValue = QStringLiteral("10");
  layout->addWidget(memory);
  column.show();
  QApplication::processEvents();
  bool ok = save(column.grab(), out, QStringLiteral("6-tray-menu-rows.png"));
  memory->setBusy(true, widgets::localized("Freeing..."));
  ok &= save(memory->grab(), out, QStringLiteral("6-tray-memory-freeing.png"));
  column.hide();

  // The icon: sizes across, states down, on a light and on a dark panel.
  const int sizes[] = {16, 22, 24, 32, 48, 64};
  // The first two numbers of each state add up to 100.
  const menubar::UsageLevel states[] = {{17, 83, false}, {62, 38, false}, {83, 17, false}, {95, 5, true}, {100, 0, true}};
  const qreal dpr = qApp->devicePixelRatio();
  const int cell = 72;
  // The sheet is 864 by 360 logical pixels, multiplied by the screen's ratio; at a ratio of 2 it
  // holds 1728 by 720. Once the ratio is set on the pixmap, painting uses logical coordinates.
  QPixmap sheet(QSize(cell * 6 * 2, cell * 5) * dpr);
  sheet.setDevicePixelRatio(dpr);
  QPainter p(&sheet);
  p.fillRect(QRect(0, 0, cell * 6, cell * 5), QColor(240, 240, 240));
  p.fillRect(QRect(cell * 6, 0, cell * 6, cell * 5), QColor(40, 42, 46));
  // The limits 5 and 6 repeat the lengths of `states` and `sizes`, and the sheet's size depends on
  // them too, so a new entry needs all of these changed.
  for (int panel = 0; panel < 2; ++panel)
    for (int row = 0; row < 5; ++row)
      for (int col = 0; col < 6; ++col) {
        const QPixmap icon = menubar::UsageIcon::pixmap(states[row], sizes[col], dpr);
        // Centres the icon in its cell: on the dark panel, the 24 pixel icon in column 2 starts at
        // 432 + 144 + 24 = 600.
        const int x = panel * cell * 6 + col * cell + (cell - sizes[col]) / 2;
        p.drawPixmap(QPoint(x, row * cell + (cell - sizes[col]) / 2), icon);
      }
  // Ends painting before the sheet is saved.
  p.end();
  ok &= save(sheet, out, QStringLiteral("6-tray-icons.png"));
  return ok;
}
