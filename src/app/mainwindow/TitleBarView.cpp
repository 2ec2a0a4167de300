// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/mainwindow/TitleBarView.h"

#include <QDir>
#include <QMouseEvent>
#include <QSettings>
#include <QStandardPaths>
#include <QWindow>

namespace twinsift::app {

// Turns left-button actions on the bar into a move by the window manager or a request to maximise,
// and works out which window buttons go on which side. A layout text is split at its colon,
// filtered to the three known buttons, and replaced by a default when none is left. Listeners hear
// of resizes and double-clicks through signals.
TitleBarView::TitleBarView(QWidget* parent) : QWidget(parent) {}

TitleBarView::ButtonLayout TitleBarView::parseButtonLayout(const QString& layout) {
  ButtonLayout result;
  const QStringList sides = layout.split(QLatin1Char(':'));
  auto names = [](const QString& side) {
    QStringList out;
    for (const QString& raw : side.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
      const QString n = raw.trimmed();
      if (n == QLatin1String("close") || n == QLatin1String("minimize") || n == QLatin1String("maximize"))
        if (!out.contains(n)) out << n;
    }
    return out;
  };
  // Text without a colon counts wholly as the right side: "close" puts that button there.
  if (sides.size() >= 2) {
    result.left = names(sides[0]);
    result.right = names(sides[1]);
  } else {
    result.right = names(layout);
  }
  // A button named on both sides stays on the left, so "close:minimize,close" gives close left and
  // minimize right.
  for (const QString& n : result.left) result.right.removeAll(n);
  return result;
}

TitleBarView::ButtonLayout TitleBarView::desktopButtonLayout() {
  QString layout = QString::fromLocal8Bit(qgetenv("TWINSIFT_BUTTON_LAYOUT"));
  if (layout.isEmpty()) {
    const QString ini = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                        QStringLiteral("/gtk-3.0/settings.ini");
    if (QFile::exists(ini)) {
      QSettings gtk(ini, QSettings::IniFormat);
      layout = gtk.value(QStringLiteral("Settings/gtk-decoration-layout")).toString();
    }
  }
  ButtonLayout parsed = parseButtonLayout(layout);
  if (parsed.left.isEmpty() && parsed.right.isEmpty()) parsed.right = {"minimize", "maximize", "close"};
  return parsed;
}

void TitleBarView::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    // The handle is null until the native window exists, and the press is then accepted without a
    // move.
    if (QWindow* w = window()->windowHandle()) w->startSystemMove();
    event->accept();
    return;
  }
  QWidget::mousePressEvent(event);
}

void TitleBarView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    Q_EMIT toggleMaximizeRequested();
    event->accept();
    return;
  }
  QWidget::mouseDoubleClickEvent(event);
}

void TitleBarView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Q_EMIT resized();
}

}  // namespace twinsift::app
