// SPDX-License-Identifier: GPL-3.0-or-later
// Delete or Backspace pressed in a widget (a list of folders or patterns)
// runs an action, and the key goes no further. Owned by the widget.
#pragma once

#include <QObject>
#include <functional>

class QWidget;

namespace twinsift::widgets {

class DeleteKeyFilter : public QObject {
 public:
  DeleteKeyFilter(QWidget* watched, std::function<void()> action);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::function<void()> m_action;
};

}  // namespace twinsift::widgets
