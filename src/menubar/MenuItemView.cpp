// SPDX-License-Identifier: GPL-3.0-or-later
#include "menubar/MenuItemView.h"

#include <QFontDatabase>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

#include "widgets/Images.h"
#include "widgets/Localized.h"
#include "platform/NotificationCenter.h"

namespace twinsift::menubar {

using widgets::localized;

namespace {

// Paints the status menu's rows and group headers and turns clicks into notifications or a signal.
// The owner builds a row, then fills its public fields (sizes, mount point, reference number,
// threshold), which painting and clicks read later. Setters only store text and schedule a
// repaint; paintEvent() works out the usage bar afresh each time. The storage class decides
// behaviour: values below kMemoryRowClass are volumes that can be clicked and highlighted.
const QColor kHeaderGreen(0, 148, 58);

// The row is laid out in pixels (280 x 40), and so are its texts: small
// figures, the name a little larger.
QFont lightFont(int pixels) {
  QFont f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  f.setPixelSize(pixels);
  f.setWeight(QFont::Light);
  return f;
}

// The row's button: 13 x 14 at x 255, 10 pt above the bottom edge.
QToolButton* rowButton(QWidget* row, const QIcon& icon, const QString& tip) {
  auto* b = new QToolButton(row);
  b->setAutoRaise(true);
  b->setIcon(icon);
  b->setIconSize(QSize(13, 14));
  // The button is 3 pixels larger than its icon on each side: x 252, y 13, 19 wide and 20 high.
  b->setGeometry(255 - 3, 40 - 10 - 14 - 3, 13 + 6, 14 + 6);
  b->setToolTip(tip);
  b->setCursor(Qt::PointingHandCursor);
  b->setFocusPolicy(Qt::NoFocus);
  return b;
}

}  // namespace

// The name is kept in volumeSize, whatever that member is called. volRefNumber and volRootDir keep
// their defaults here and must be set before the row can be clicked to any effect.
MenuItemView::MenuItemView(const QRect& frame, uint64_t storage, const QIcon& volIcon, const QIcon& /*buttonIcon*/,
                           bool canEject, const QString& name, int32_t isPrograss, const QString& totalText,
                           const QString& freeText, QWidget* /*diskSizeView*/, int32_t tag, QWidget* parent)
    : QWidget(parent),
      bCanEject(canEject),
      myStorage(storage),
      aIsPrograss(isPrograss),
      volumeSize(name),
      u64TotalSpace(totalText),
      u64FreeSpace(freeText),
      m_icon(volIcon),
      ViewTag(tag) {
  setGeometry(frame);
  setFixedSize(frame.size());
  setMouseTracking(true);
  setAttribute(Qt::WA_Hover);

  m_backButton = rowButton(this, QIcon::fromTheme(QStringLiteral("media-eject"), widgets::Images::icon(QStringLiteral("hover"))),
                           localized("Eject"));
  // Both conditions count: a row of class 5 gets no eject button even when canEject is true.
  if (canEject && storage < kMemoryRowClass) {
    connect(m_backButton, &QToolButton::clicked, this, &MenuItemView::backDisk);
  } else {
    m_backButton->setEnabled(false);
    m_backButton->hide();
  }
  // Compared with the literal text, so the caller has to pass the name untranslated. This button
  // takes the same place as the eject button, which is hidden for class 5.
  if (name == QLatin1String("Memory")) {
    m_memoryButton = rowButton(this, widgets::Images::icon(QStringLiteral("clean_memory")), localized("FREE_MEMORY_TIP"));
    connect(m_memoryButton, &QToolButton::clicked, this, &MenuItemView::cleanMemoryButtonClick);
  }
}

void MenuItemView::setVolumName(const QString& name) {
  volumeSize = name;
  update();
}

void MenuItemView::setFreeTextFieldSpace(const QString& text) {
  u64FreeSpace = text;
  update();
}

void MenuItemView::setTotleTextFieldSpace(const QString& text) {
  u64TotalSpace = text;
  update();
}

void MenuItemView::setBusy(bool busy, const QString& text) {
  m_busy = busy;
  m_busyText = text;
  // Leaving the busy state enables the button only where ejecting is allowed at all.
  if (m_backButton->isVisible() || bCanEject) m_backButton->setEnabled(!busy && bCanEject);
  if (m_memoryButton) m_memoryButton->setEnabled(!busy);
  update();
}

void MenuItemView::setUnmountsOnly(bool unmount) { m_backButton->setToolTip(localized(unmount ? "Unmount" : "Eject")); }

std::optional<UsageLevel> MenuItemView::getPrograssImage() const {
  // The threshold is percent text and becomes a fraction: "90" gives 0.9. An empty result means
  // that no bar is drawn.
  auto level = usageLevel(nTotalSize, nFreeSize, errorValue.toDouble() / 100.0);
  if (level && (myStorage == 2 || myStorage == 3 || myStorage == 4)) level->warning = false;
  return level;
}

void MenuItemView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QPalette& pal = palette();
  // underMouse() is read at paint time, which is why enterEvent() and leaveEvent() ask for a
  // repaint.
  if (underMouse() && myStorage < kMemoryRowClass) {
    QColor hl = pal.color(QPalette::Highlight);
    hl.setAlphaF(0.18);
    p.setPen(Qt::NoPen);
    p.setBrush(hl);
    p.drawRoundedRect(QRectF(5, 2, 270, 36), 7, 7);
  }
  widgets::Images::draw(p, QStringLiteral("border"), QRectF(5, 2, 270, 36));
  m_icon.paint(&p, QRect(10, 5, 20, 30));

  const QColor text = pal.color(QPalette::WindowText);
  const int w = width();
  p.setPen(text);
  p.setFont(lightFont(13));
  const QString name = m_busy && !m_busyText.isEmpty() ? m_busyText : volumeSize;
  // Leaves 47 pixels for the icon and 50 for the button: 183 of a 280 wide row. Longer names are
  // cut with an ellipsis.
  const int nameWidth = w - 47 - 50;
  p.drawText(QRect(47, 2, nameWidth, 18), Qt::AlignLeft | Qt::AlignVCenter,
             p.fontMetrics().elidedText(name, Qt::ElideRight, nameWidth));
  p.setFont(lightFont(10));
  const QString total = widgets::localizedFormat("Total: %@", {u64TotalSpace});
  const QString free = widgets::localizedFormat("Free: %@", {u64FreeSpace});
  const QFontMetrics fm = p.fontMetrics();
  const int freeWidth = fm.horizontalAdvance(free);
  p.drawText(QRect(47, 19, fm.horizontalAdvance(total), 12), Qt::AlignLeft | Qt::AlignVCenter, total);
  // Placed by its measured width so that it ends at w - 50, in line with the right end of the bar.
  p.drawText(QRect(w - freeWidth - 50, 19, freeWidth, 12), Qt::AlignLeft | Qt::AlignVCenter, free);

  if (auto level = getPrograssImage()) {
    const QRectF bar(47, 33, w - 47 - 50, 3);
    QColor track = text;
    track.setAlphaF(0.15);
    p.setPen(Qt::NoPen);
    p.setBrush(track);
    p.drawRoundedRect(bar, 1.5, 1.5);
    p.setBrush(level->warning ? QColor(226, 62, 54) : QColor(44, 185, 89));
    // used is a percentage: 50 fills 91.5 of the 183 pixels.
    p.drawRoundedRect(QRectF(bar.topLeft(), QSizeF(bar.width() * level->used / 100.0, bar.height())), 1.5, 1.5);
  }
}

void MenuItemView::mousePressEvent(QMouseEvent* event) {
  clicked = false;
  // Acts on the press, not the release. Rows of class 5 and other mouse buttons do nothing.
  if (event->button() != Qt::LeftButton || myStorage >= kMemoryRowClass) return;
  // The menu closes first: the notification may open a window or an alert.
  for (QWidget* w = parentWidget(); w; w = w->parentWidget())
    if (auto* menu = qobject_cast<QMenu*>(w)) menu->hide();
  platform::NotificationCenter::defaultCenter().post("openFinderWhenClickItems", volRootDir);
}

void MenuItemView::enterEvent(QEnterEvent* event) {
  clicked = false;
  update();
  QWidget::enterEvent(event);
}

void MenuItemView::leaveEvent(QEvent* event) {
  clicked = false;
  update();
  QWidget::leaveEvent(event);
}

void MenuItemView::backDisk() {
  // Repeats the button's conditions, so a busy row cannot ask for a second eject. The row does not
  // mark itself busy here; that is left to setBusy().
  if (myStorage >= kMemoryRowClass || m_busy) return;
  Q_EMIT ejectRequested(volRefNumber);
}

void MenuItemView::cleanMemoryButtonClick() {
  // Set before posting, so the button is already disabled when observers react. Nothing in this
  // class ends the state: the owner has to call setBusy(false).
  setBusy(true, localized("Freeing..."));
  platform::NotificationCenter::defaultCenter().post("cleanMemoryClickAction");
}

CustomGreyBarView::CustomGreyBarView(const QRect& frame, uint64_t storage, QWidget* parent)
    : QWidget(parent), m_color(kHeaderGreen), titleImplment(storage) {
  setGeometry(frame);
  setFixedSize(frame.size());
}

const char* CustomGreyBarView::titleKey(uint64_t storage) {
  // The index is the storage class, so the order must follow the class numbers. The strings are
  // lookup keys for localized(), and their spelling has to stay as it is. Class 6 and above yield
  // nullptr.
  static const char* const keys[] = {"LOCAL_STORAGE", "EXTERNAL_STORAGE", "SUPER_DRIVER",
                                     "NETWOR_STORAGE", "DISK_IMAGE", "FREE_MEMORY"};
  return storage < std::size(keys) ? keys[storage] : nullptr;
}

void CustomGreyBarView::paintEvent(QPaintEvent*) {
  m_color = kHeaderGreen;
  QPainter p(this);
  p.fillRect(rect(), m_color);
  const char* key = titleKey(titleImplment);
  if (!key) return;
  p.setFont(lightFont(11));
  p.setPen(palette().color(QPalette::HighlightedText));
  const QString title = localized(key);
  // Ten pixels stay free on either side: a 280 wide bar leaves 260 for the title.
  p.drawText(QRect(10, 0, width() - 20, height()), Qt::AlignLeft | Qt::AlignVCenter,
             p.fontMetrics().elidedText(title, Qt::ElideRight, width() - 20));
}

}  // namespace twinsift::menubar
