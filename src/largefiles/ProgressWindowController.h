// SPDX-License-Identifier: GPL-3.0-or-later
// The removal progress window of the Large File Finder: the path of the item
// under way, a progress bar and a stop button. Application-modal while it is
// up; it closes itself when the value reaches 100. Frameless: dragging its
// background moves it.
#pragma once

#include <QDialog>
#include <memory>

class QAbstractButton;

namespace Ui {
class ProgressWindowController;
}

namespace twinsift::large {

class OVProgressView;
class ProgressWindowControllerDelegate;

class ProgressWindowController final : public QDialog {
  Q_OBJECT
 public:
  explicit ProgressWindowController(QWidget* parent = nullptr);
  ~ProgressWindowController() override;

  void setDelegate(ProgressWindowControllerDelegate* delegate) { m_delegate = delegate; }  // not owned
  // Shows the path and the value; at 100 or more the window closes.
  void changeProgressValue(int32_t value, const QString& path);
  void stopButtonAction();

  OVProgressView* progressView() const { return m_progressView; }
  QString pathText() const;
  QAbstractButton* stopButton() const;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  std::unique_ptr<Ui::ProgressWindowController> m_ui;
  OVProgressView* m_progressView;
  ProgressWindowControllerDelegate* m_delegate = nullptr;
};

}  // namespace twinsift::large
