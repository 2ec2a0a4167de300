// SPDX-License-Identifier: GPL-3.0-or-later
// The progress bar of the progress page: a track image with a bar image that
// slides in from the left to cover p per cent of it. While it runs, a
// repeating timer of `timeSize` seconds calls the target.
//
// It also blinks a padlock: startUnlockAnimation() alternates a button's
// image between "Lock_1" and "Lock" every 0.4 s until stopUnlockAnimation(),
// which leaves "Lock".
#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace twinsift::widgets {
class ImageStateButton;
class ImageView;
}

namespace twinsift::dupscreen {

class Animation : public QWidget {
  Q_OBJECT
 public:
  explicit Animation(QWidget* parent = nullptr);

  // Called on every tick while the bar runs (the screen's getPrograss).
  void setTarget(std::function<void()> target) { m_target = std::move(target); }
  double timeSize() const { return m_timeSize; }
  void setTimeSize(double seconds) { m_timeSize = seconds; }

  // p from 0 to 100.
  void baseNumberSetPrograss(double p);
  double prograss() const { return m_prograss; }
  void startUpdatePrograss();
  // Ends the timer (if it runs) and shows the bar full.
  void stop();
  bool isRunning() const { return m_timer.isActive(); }

  void startUnlockAnimation(widgets::ImageStateButton* view);
  void stopUnlockAnimation(widgets::ImageStateButton* view);
  bool isUnlockAnimating() const { return m_unlockTimer.isActive(); }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void place();
  widgets::ImageView* m_bottom = nullptr;
  widgets::ImageView* m_bar = nullptr;
  QTimer m_timer;
  double m_timeSize = 0.02;
  double m_prograss = 0;
  std::function<void()> m_target;
  void changeUnlockImage();
  QTimer m_unlockTimer;
  QPointer<widgets::ImageStateButton> m_unlockView;
  // Which image comes next; shared by every blinking padlock.
  static bool isHightlight;
};

}  // namespace twinsift::dupscreen
