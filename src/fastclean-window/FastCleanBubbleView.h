// SPDX-License-Identifier: GPL-3.0-or-later
// The fast clean's own summary bubble, for sessions without a notification
// server: a small frameless window at the top right of the screen that
// takes no focus. Bubbles open at the same time stack 60 px apart; once the
// last one has closed, the next opens at the top again (the counters
// totalBubbleCount and liveBubbleCount of UtilityObject).
//
// A bubble owns itself: it closes after its lifetime (or closeBubble()) and
// is freed with its window, whatever became of the window that opened it.
//
// Threads: the GUI thread.
#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <chrono>

class QWidget;

namespace twinsift::cleanwindow {

class FastCleanBubbleView : public QObject {
  Q_OBJECT
 public:
  // A bubble holding `view` (taken over), open at once.
  static FastCleanBubbleView* fastCleaninitWithView(QWidget* view);
  // A bubble of one or more lines of text, closing after `lifetime`.
  static FastCleanBubbleView* showText(const QStringList& lines, std::chrono::milliseconds lifetime);

  // Opens the bubble window for `view`, or closes it when it is open.
  void fastCleaninitBubbleViewWith(QWidget* view);
  // Closes the window and updates the counters; the bubble goes with it.
  void fastCleandeleteBubbleView();
  // Closes after `lifetime` from now.
  void closeAfter(std::chrono::milliseconds lifetime);

  QWidget* window() const { return maattachedView; }

  QObject* delegate() const { return m_delegate; }
  void setDelegate(QObject* delegate) { m_delegate = delegate; }

  // The spacing of stacked bubbles and the margin from the screen's corner.
  static constexpr int kStackStep = 60;
  static constexpr int kTopMargin = 15;
  static constexpr int kRightInset = 200;

 signals:
  void closed();

 private:
  FastCleanBubbleView() = default;
  ~FastCleanBubbleView() override;

  QPointer<QWidget> maattachedView;
  QTimer timer;
  QObject* m_delegate = nullptr;
};

}  // namespace twinsift::cleanwindow
