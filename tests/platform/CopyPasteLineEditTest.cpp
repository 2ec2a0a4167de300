// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include "platform/CopyPasteLineEdit.h"

using twinsift::platform::CopyPasteLineEdit;

// The modifiers must be Control and nothing else. An extra Shift, Alt or Keypad, Meta in its
// place, or no modifier at all gives null, and so does Control with another letter such as Z.
TEST(CopyPasteLineEdit, TakesExactlyControlWithXCVA) {
  const struct {
    int key;
    Qt::KeyboardModifiers modifiers;
    const char* action;
  } rows[] = {
      {Qt::Key_X, Qt::ControlModifier, "cut"},
      {Qt::Key_C, Qt::ControlModifier, "copy"},
      {Qt::Key_V, Qt::ControlModifier, "paste"},
      {Qt::Key_A, Qt::ControlModifier, "selectAll"},
      {Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier, nullptr},
      {Qt::Key_C, Qt::ControlModifier | Qt::AltModifier, nullptr},
      {Qt::Key_C, Qt::ControlModifier | Qt::KeypadModifier, nullptr},
      {Qt::Key_C, Qt::MetaModifier, nullptr},
      {Qt::Key_A, Qt::NoModifier, nullptr},
      {Qt::Key_Z, Qt::ControlModifier, nullptr},
  };
  for (const auto& r : rows) {
    QKeyEvent event(QEvent::KeyPress, r.key, r.modifiers);
    const char* action = CopyPasteLineEdit::editActionFor(&event);
    SCOPED_TRACE(QKeySequence(r.key | r.modifiers.toInt()).toString().toStdString());
    if (r.action) {
      ASSERT_NE(action, nullptr);
      EXPECT_STREQ(action, r.action);
    } else {
      EXPECT_EQ(action, nullptr);
    }
  }
}

// Qt first offers a shortcut key to the focused widget, and only if that declines does the
// window's shortcut fire. The window has its own Ctrl+C here, so a windowCopies of 0 shows that
// the field took the key.
TEST(CopyPasteLineEdit, ShortcutsEditTheFocusedFieldBeforeWindowShortcuts) {
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* field = new CopyPasteLineEdit(QStringLiteral("hello"));
  layout->addWidget(field);
  int windowCopies = 0;
  auto* copyAction = new QAction(&window);
  copyAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
  QObject::connect(copyAction, &QAction::triggered, &window, [&] { ++windowCopies; });
  window.addAction(copyAction);
  window.show();
  window.activateWindow();
  // Window shortcuts and keyboard focus work only in an active window; without this wait the
  // checks below could fail for the wrong reason.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  field->setFocus();
  QApplication::clipboard()->clear();

  // Selecting comes first because copy and cut act on the selection.
  QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(field->selectedText(), QStringLiteral("hello"));
  QTest::keyClick(field, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("hello"));
  EXPECT_EQ(windowCopies, 0);
  QTest::keyClick(field, Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(field->text(), QString());
  QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
  // Cut left the field empty, and pasting does not use up the clipboard, so two pastes give
  // "hello" and then "hellohello".
  QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(field->text(), QStringLiteral("hellohello"));

  // Not taken by the field: goes on to the window's shortcut.
  copyAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V));
  // Drops the earlier connection before the counter is connected again; with both in place, one
  // key press would count twice.
  QObject::disconnect(copyAction, nullptr, nullptr, nullptr);
  QObject::connect(copyAction, &QAction::triggered, &window, [&] { ++windowCopies; });
  QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(windowCopies, 1);
  EXPECT_EQ(field->text(), QStringLiteral("hellohello"));
}
