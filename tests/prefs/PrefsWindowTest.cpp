// SPDX-License-Identifier: GPL-3.0-or-later
// The preferences window's toolbar and panes, and the About window,
// offscreen.
#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>
#include <QMainWindow>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVariantAnimation>

#include "BuildConfig.h"
#include "platform/UserDefaults.h"
#include "prefs/AppPrefsWindowController.h"
#include "prefs/PrefsFixture.h"
#include "prefs/TCPreferenceWindowController.h"
#include "prefs/TCTextLine.h"
#include "settings/DefaultsKeys.h"
#include "support/UrlSink.h"

using namespace twinsift;
using platform::UserDefaults;
using prefs::AppPrefsWindowController;
namespace keys = settings::keys;

namespace {

class PrefsWindow : public test::PrefsFixture {
 protected:
  void TearDown() override {
    AppPrefsWindowController::releaseShared();
    test::PrefsFixture::TearDown();
  }
};

}  // namespace

TEST_F(PrefsWindow, ShowsTheStoredPaneAndSizesItselfToThePaneShown) {
  UserDefaults::standardUserDefaults().setBool(keys::kFade, true);
  UserDefaults::standardUserDefaults().setInteger(keys::kToolbarItem, 1);
  auto& prefs = AppPrefsWindowController::sharedPrefsWindowController();
  EXPECT_EQ(&prefs, &AppPrefsWindowController::sharedPrefsWindowController());
  prefs.showWindow();
  QMainWindow* w = prefs.window();
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->windowTitle(), "Twinsift");
  // The stored index, shown without a fade.
  EXPECT_EQ(prefs.selectedItemIdentifier(), "preferences");
  EXPECT_EQ(prefs.currentView()->objectName(), "preferences");
  EXPECT_EQ(prefs.animation(), nullptr);
  QStringList labels;
  for (QAction* a : prefs.toolbar()->actions()) labels << a->text();
  EXPECT_EQ(labels, (QStringList{"Duplicates", "Preferences"}));
  const QSize big = w->size();

  // A toolbar item stores index 0 and fades its pane in; the window shrinks to it.
  QTest::mouseClick(prefs.toolbar()->widgetForAction(prefs.toolbarItem("duplicates_file")), Qt::LeftButton);
  EXPECT_EQ(UserDefaults::standardUserDefaults().integerForKey(keys::kToolbarItem), 0);
  EXPECT_EQ(prefs.currentView()->objectName(), "duplicates_file");
  ASSERT_NE(prefs.animation(), nullptr);
  QTRY_VERIFY(prefs.animation() == nullptr);
  EXPECT_EQ(prefs.currentView()->graphicsEffect(), nullptr);
  EXPECT_LT(w->height(), big.height());
  EXPECT_EQ(prefs.currentView()->height(), prefs.currentView()->sizeHint().height());
  EXPECT_EQ(w->windowTitle(), "Twinsift");

  // Shown again: the stored index 0, whatever was shown last.
  prefs.toolbarItem("preferences")->trigger();
  w->close();
  prefs.showWindow();
  EXPECT_EQ(prefs.currentView()->objectName(), "duplicates_file");

  // Without "fade" a pane comes at once.
  prefs.setCrossFade(false);
  prefs.toolbarItem("preferences")->trigger();
  EXPECT_EQ(prefs.animation(), nullptr);
  EXPECT_EQ(w->size(), big);
}

TEST_F(PrefsWindow, AboutShowsThisBuildAndOpensItsLinksThroughTheWorkspace) {
  test::UrlSink sink;
  prefs::TCPreferenceWindowController about;
  about.showWindow();
  QDialog* w = about.window();
  ASSERT_TRUE(w->isVisible());
  const QString all = [&] {
    QString text;
    for (QLabel* l : w->findChildren<QLabel*>())
      if (l->isVisible()) text += l->text() + "\n";
    return text;
  }();
  EXPECT_TRUE(all.contains(QStringLiteral("Version ") + build::kVersion)) << all.toStdString();
  EXPECT_TRUE(all.contains("GPL-3.0-or-later")) << all.toStdString();

  // The guide: the maker's page when the build has one, else the one that comes with it.
  QTest::mouseClick(about.webLine(), Qt::LeftButton);
  ASSERT_EQ(sink.opened.size(), 1);
  if (*build::kGuideUrl) EXPECT_EQ(sink.opened[0], QUrl(build::kGuideUrl));
  else EXPECT_TRUE(sink.opened[0].toLocalFile().endsWith("/share/doc/twinsift/manual.html"));
  // The mail line only with an address to write to.
  EXPECT_EQ(about.emilLine()->isVisible(), *build::kSupportMail != '\0');
  if (*build::kSupportMail) {
    QTest::mouseClick(about.emilLine(), Qt::LeftButton);
    ASSERT_EQ(sink.opened.size(), 2);
    EXPECT_EQ(sink.opened[1].scheme(), "mailto");
  }

  // Run modally, it ends when closed.
  QTimer::singleShot(0, w, [&] {
    EXPECT_EQ(QApplication::activeModalWidget(), w);
    about.closeWindow();
  });
  EXPECT_EQ(about.runModal(), QDialog::Accepted);
  EXPECT_FALSE(w->isVisible());
}

