// SPDX-License-Identifier: GPL-3.0-or-later
// The shared widgets on their own: the image buttons' enabled switch and
// the drop target's reading of dropped names.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include "widgets/DragView.h"
#include "widgets/TCImageButton.h"
#include "widgets/TextImageButton.h"

using namespace twinsift::widgets;

namespace {

TEST(ImageButtons, DisabledOnesIgnoreClicks) {
  TCImageButton tc;
  tc.resize(110, 34);
  tc.setImageFromFileNormalName("btn_sec", "btn_sec_press", "btn_sec_hover", "btn_sec_disable");
  tc.setTextWithName("Caption", QRect(0, 0, 110, 34));
  TextImageButton text;
  text.resize(110, 34);
  text.setImageFromFileNormalName("btn_sec", "btn_sec_press", "btn_sec_hover", "btn_sec_disable");
  text.setTextWithName("Remove");
  text.setTextWithName("Second");  // the first label stays
  EXPECT_EQ(text.textField()->text(), "Remove");
  EXPECT_EQ(text.labelColor(), QColor(100, 119, 255));

  for (ImageStateButton* b : {static_cast<ImageStateButton*>(&tc), static_cast<ImageStateButton*>(&text)}) {
    QSignalSpy clicks(b, &QAbstractButton::clicked);
    b->setButtonEnabled(false);
    QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_EQ(clicks.count(), 0);
    EXPECT_EQ(b->currentImageName(), "btn_sec_disable");
    b->setButtonEnabled(true);
    QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_EQ(b->currentImageName(), "btn_sec");
  }
  tc.setButtonEnabled(false);
  EXPECT_EQ(tc.textField()->palette().color(QPalette::WindowText), QColor(Qt::gray));
  text.setButtonEnabled(false);
  EXPECT_NEAR(text.labelColor().alphaF(), 0.64, 0.01);
}

// The image buttons are reached with Tab, not taken by a click, and show a
// ring while they have the keyboard focus.
TEST(ImageButtons, TabReachesThemAndAFocusRingShows) {
  QWidget window;
  QLineEdit before(&window);
  TCImageButton button(&window);
  button.setGeometry(0, 40, 110, 34);
  button.setImageFromFileNormalName("btn_sec", "btn_sec_press", "btn_sec_hover", "btn_sec_disable");
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  EXPECT_EQ(button.focusPolicy(), Qt::TabFocus);
  auto ringPixels = [&] {
    const QImage img = button.grab().toImage();
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) n += img.pixelColor(x, y) == QColor(100, 119, 255) ? 1 : 0;
    return n;
  };
  const int unfocused = ringPixels();
  before.setFocus();
  QTest::keyClick(&before, Qt::Key_Tab);
  EXPECT_TRUE(button.hasFocus());
  EXPECT_GT(ringPixels(), unfocused + 100);
}

TEST(DragView, DroppedNamesKeepTheirBytes) {
  // Percent escapes decode to the bytes, UTF-8 or not; only this host counts.
  EXPECT_EQ(DragView::firstLocalPath("# comment\r\nfile:///tmp/caf%E9%20x\r\n"), "/tmp/caf\xe9 x");
  EXPECT_EQ(DragView::firstLocalPath("file://localhost/srv/a\n"), "/srv/a");
  EXPECT_EQ(DragView::firstLocalPath("file://elsewhere/srv/a\n"), "");
}

}  // namespace
