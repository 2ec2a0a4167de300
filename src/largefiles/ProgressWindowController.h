// SPDX-License-Identifier: GPL-3.0-or-later
// The removal's progress window: application-modal while it is up, it shows
// the path of the item being removed and the percentage, and closes itself
// at 100. Its stop button asks the delegate to stop the removal. Dragging
// the window's background moves it.
#pragma once

#include <QDialog>
#include <QObject>
#include <memory>
#include <string>

class QLabel;

namespace Ui {
class ProgressWindowController;
}

namespace twinsift::widgets {
class TextImageButton;
}

namespace twinsift::large {

class OVProgressView;
class ProgressWindowControllerDelegate;

class ProgressWindowController final : public QObject {
  Q_OBJECT
 public:
  // Loads the window from the interface file `nibName`; `parent` is the
  // window it is centred on.
  explicit ProgressWindowController(const QString& nibName, QWidget* parent = nullptr);
  ~ProgressWindowController() override;

  void setDelegate(ProgressWindowControllerDelegate* delegate) { m_delegate = delegate; }  // not owned
  ProgressWindowControllerDelegate* delegate() const { return m_delegate; }

  QDialog* window() const;
  // Shows the window and makes it the application's modal window until it closes.
  void showModal();
  // `value` in percent; at 100 or more the window closes.
  void changeProgressValue(int32_t value, const std::string& path);
  void stopButtonAction();

  OVProgressView* progressView() const { return m_progressView; }
  QLabel* pathLabel() const;
  widgets::TextImageButton* stopButton() const;

 private:
  class Window;
  std::unique_ptr<Window> m_window;
  std::unique_ptr<Ui::ProgressWindowController> m_ui;
  OVProgressView* m_progressView = nullptr;
  ProgressWindowControllerDelegate* m_delegate = nullptr;
};

}  // namespace twinsift::large
