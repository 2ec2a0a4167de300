// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's own title bar: dragging its empty parts moves the
// window (the window manager does the move), a double-click maximises or
// restores it.
#pragma once

#include <QStringList>
#include <QWidget>

namespace twinsift::app {

class TitleBarView : public QWidget {
  Q_OBJECT
 public:
  explicit TitleBarView(QWidget* parent = nullptr);

  // Which window buttons the desktop puts on which side, from a GTK-style
  // layout string such as "close,minimize,maximize:" or ":minimize,maximize,close"
  // (names before the colon go left). Unknown names are dropped.
  struct ButtonLayout {
    QStringList left, right;
  };
  static ButtonLayout parseButtonLayout(const QString& layout);
  // The desktop's layout: GTK's gtk-decoration-layout setting when there is
  // one, else buttons on the right.
  static ButtonLayout desktopButtonLayout();

 Q_SIGNALS:
  void resized();
  void toggleMaximizeRequested();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
};

}  // namespace twinsift::app
