// SPDX-License-Identifier: GPL-3.0-or-later
#include "fastclean-window/FastCleanBubbleView.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

#include "util/UtilityObject.h"
#include "widgets/PageLook.h"

namespace twinsift::cleanwindow {

FastCleanBubbleView* FastCleanBubbleView::fastCleaninitWithView(QWidget* view) {
  auto* bubble = new FastCleanBubbleView();
  bubble->fastCleaninitBubbleViewWith(view);
  return bubble;
}

FastCleanBubbleView* FastCleanBubbleView::showText(const QStringList& lines, std::chrono::milliseconds lifetime) {
  // Two lines make a bubble 280 px wide, one line 220 px.
  auto* view = new QWidget();
  view->setFixedWidth(lines.size() > 1 ? 280 : 220);
  auto* layout = new QVBoxLayout(view);
  layout->setContentsMargins(12, 8, 12, 8);
  layout->setSpacing(2);
  for (const QString& line : lines) {
    auto* label = new QLabel(line, view);
    label->setTextFormat(Qt::PlainText);
    label->setFont(widgets::pixelFont(13, true));
    label->setStyleSheet(QStringLiteral("color: white;"));
    label->setWordWrap(true);
    layout->addWidget(label);
  }
  FastCleanBubbleView* bubble = fastCleaninitWithView(view);
  bubble->closeAfter(lifetime);
  return bubble;
}

void FastCleanBubbleView::fastCleaninitBubbleViewWith(QWidget* view) {
  if (maattachedView) {  // a second call takes the bubble away
    delete view;
    fastCleandeleteBubbleView();
    return;
  }
  if (parent()) return;  // a bubble opens once
  auto* window = new QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                          Qt::WindowDoesNotAcceptFocus);
  window->setAttribute(Qt::WA_ShowWithoutActivating);
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->setObjectName(QStringLiteral("fastCleanBubble"));
  window->setStyleSheet(QStringLiteral("#fastCleanBubble { background: rgba(38, 43, 56, 235); }"));
  auto* layout = new QVBoxLayout(window);
  layout->setContentsMargins(0, 0, 0, 0);
  view->setParent(window);
  layout->addWidget(view);
  setParent(window);  // the window owns its bubble: both go when it closes, or with the application
  window->adjustSize();

  // Hung below a point 200 px left of the screen's right edge, each further
  // bubble open at the same time 60 px lower.
  auto& shared = util::UtilityObject::getMyObject();
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QRect area = screen ? screen->availableGeometry() : QRect();
  const int x = area.x() + area.width() - kRightInset - window->width() / 2;
  const int y = area.y() + kTopMargin + kStackStep * shared.totalBubbleCount();
  window->move(std::max(area.x(), x), y);
  window->show();
  window->raise();
  maattachedView = window;
  shared.setTotalBubbleCount(shared.totalBubbleCount() + 1);
  shared.setLiveBubbleCount(shared.liveBubbleCount() + 1);
}

void FastCleanBubbleView::closeAfter(std::chrono::milliseconds lifetime) {
  timer.setSingleShot(true);
  timer.setInterval(lifetime);
  connect(&timer, &QTimer::timeout, this, &FastCleanBubbleView::fastCleandeleteBubbleView, Qt::UniqueConnection);
  timer.start();
}

void FastCleanBubbleView::fastCleandeleteBubbleView() {
  timer.stop();
  if (maattachedView) {
    auto& shared = util::UtilityObject::getMyObject();
    shared.setLiveBubbleCount(shared.liveBubbleCount() - 1);
    if (shared.liveBubbleCount() <= 0) {
      shared.setLiveBubbleCount(0);
      shared.setTotalBubbleCount(0);
    }
    QWidget* window = maattachedView;
    maattachedView = nullptr;
    emit closed();
    window->close();  // deleted on close, and this bubble with it
  }
}

FastCleanBubbleView::~FastCleanBubbleView() = default;

}  // namespace twinsift::cleanwindow
