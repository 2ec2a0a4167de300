// SPDX-License-Identifier: GPL-3.0-or-later
// The fly-to-trash effect of a selection: the file's icon flies from the
// selected row of the outline to a button along a curve for one second, then
// the delegate's callBackDeleteItemWithIndex() runs.
#pragma once

#include <QIcon>
#include <QObject>
#include <QPointer>

class QLabel;
class QTreeView;
class QVariantAnimation;
class QWidget;

namespace twinsift::dupscreen {

class PathAnimationDelegate {
 public:
  virtual void callBackDeleteItemWithIndex() = 0;

 protected:
  ~PathAnimationDelegate() = default;
};

class PathAnimation final : public QObject {
  Q_OBJECT
 public:
  explicit PathAnimation(QObject* parent = nullptr);
  ~PathAnimation() override;

  void setDelegate(PathAnimationDelegate* delegate) { m_delegate = delegate; }  // not owned
  // Starts the flight unless the previous icon is still in the air.
  void animateButtonSEL(QTreeView* outline, QWidget* button, const QIcon& image, QWidget* contentView);
  // Hides the icon without calling the delegate.
  void stopAnimation();
  // Ends a running flight at once, as if its second had passed.
  void finish();
  bool isFlying() const;
  bool isFly() const { return m_isFly; }

 private:
  void ended();
  PathAnimationDelegate* m_delegate = nullptr;
  QPointer<QLabel> animatedIconView;
  QPointer<QVariantAnimation> m_animation;
  bool m_isFly = false;
};

}  // namespace twinsift::dupscreen
