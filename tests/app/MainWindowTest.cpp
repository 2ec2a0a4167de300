// SPDX-License-Identifier: GPL-3.0-or-later
// The main window: tabs, page changes, size limits, closing, the title bar's
// button layout and the shared preview.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QEnterEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QTest>
#include <optional>

#include "app/mainwindow/DuplicateMainWindowController.h"
#include "app/mainwindow/HoverButton.h"
#include "app/mainwindow/DuplicateMainWindowControllerDelegate.h"
#include "app/mainwindow/PreviewWindow.h"
#include "app/mainwindow/TitleBarView.h"
#include "dupscreen/SameFileDeleteViewController.h"
#include "largefiles/ListFileViewController.h"
#include "support/FreshSettings.h"
#include "support/TestSupport.h"
#include "widgets/ImageView.h"

using namespace twinsift;
using app::DuplicateMainWindowController;

namespace {

// Every test starts from an empty settings store: the window keeps its
// state there.
class FreshStore : public ::testing::EmptyTestEventListener {
  // Checks the main window through its controller: each test builds one, drives it by direct calls
  // or clicks, then reads back widgets, image names and page lists. A listener registered at
  // start-up gives every test a new in-memory settings store and drops it afterwards, so saved
  // window state passes between controllers within one test but not between tests. Small helpers
  // count close notifications and list the pages a content area holds.
  void OnTestStart(const ::testing::TestInfo&) override {
    m_store.emplace(std::make_shared<platform::MemoryDefaultsBackend>());
  }
  void OnTestEnd(const ::testing::TestInfo&) override { m_store.reset(); }
  std::optional<test::FreshSettings> m_store;
};
// The initialiser runs before main(), so the listener is in place when the tests start. Append
// hands ownership to GoogleTest, which deletes it.
const bool kFreshStore = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new FreshStore);
  return true;
}();

struct CloseSpy final : app::DuplicateMainWindowControllerDelegate {
  void closeMainWindow() override { ++closes; }
  int closes = 0;
};

// The page widgets currently inside a content area.
QList<QWidget*> pagesIn(QWidget* area) {
  QList<QWidget*> pages;
  // Layout items without a widget, such as spacers, give null here and are left out, so the result
  // can be compared with an exact list of pages.
  for (int i = 0; i < area->layout()->count(); ++i)
    if (QWidget* w = area->layout()->itemAt(i)->widget()) pages << w;
  return pages;
}

TEST(MainWindowTest, OpensAtItsSizeWithinItsLimits) {
  DuplicateMainWindowController c;
  QWidget* w = c.window();
  EXPECT_EQ(w->size(), QSize(800, 506));
  EXPECT_EQ(w->minimumSize(), QSize(800, 506));
  EXPECT_EQ(w->maximumSize(), QSize(1200, 900));
  EXPECT_TRUE(w->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(w->windowTitle(), "Twinsift");
  // Each resize goes past one limit in both directions, so the result must equal the limit itself:
  // 600x300 becomes 800x506, and 2000x2000 becomes 1200x900.
  w->resize(600, 300);
  EXPECT_EQ(w->size(), QSize(800, 506));
  w->resize(2000, 2000);
  EXPECT_EQ(w->size(), QSize(1200, 900));
  c.showWindow();
  EXPECT_EQ(c.titleBarView()->height(), 62);
}

TEST(MainWindowTest, LargeFileTabIsCreatedOnceOnItsFirstUse) {
  DuplicateMainWindowController c;
  c.showWindow();
  EXPECT_EQ(c.listFileVC(), nullptr);
  // isVisibleTo asks whether the view would show along with the window, which tells the selected
  // tab even when the window itself is not on screen.
  EXPECT_FALSE(c.diskView()->isVisibleTo(c.window()));
  EXPECT_EQ(pagesIn(c.duplicateView()), QList<QWidget*>{c.sameFileDeleteVC()->view()});

  c.selectFileListButtonAction();
  large::ListFileViewController* first = c.listFileVC();
  ASSERT_NE(first, nullptr);
  c.selectDuplicateButtonAction();
  // The second visit goes through the button's click rather than the action, so this also checks
  // the connection; the same pointer afterwards shows that the controller was not built again.
  c.fileListButton()->click();
  EXPECT_EQ(c.listFileVC(), first);
  EXPECT_EQ(pagesIn(c.diskView()), QList<QWidget*>{first->aLoadView()});
  EXPECT_EQ(c.dupImageView()->imageName(), "tab");
  EXPECT_EQ(c.lagFileImageView()->imageName(), "tab_on");
  EXPECT_TRUE(c.diskView()->isVisible());
  EXPECT_FALSE(c.duplicateView()->isVisible());

  c.duplicateButton()->click();
  EXPECT_EQ(c.dupImageView()->imageName(), "tab_on");
  EXPECT_EQ(c.lagFileImageView()->imageName(), "tab");
  EXPECT_TRUE(c.duplicateView()->isVisible());
  EXPECT_FALSE(c.diskView()->isVisible());
}

// Comparing the whole page list, not just looking for the new page, also proves that the previous
// page has left the layout.
TEST(MainWindowTest, PagesSwapInTheirContentAreas) {
  DuplicateMainWindowController c;
  auto* vc = c.sameFileDeleteVC();
  c.changeToProgressView();
  EXPECT_EQ(pagesIn(c.duplicateView()), QList<QWidget*>{vc->progressageView()});
  c.changeToDetailView();
  EXPECT_EQ(pagesIn(c.duplicateView()), QList<QWidget*>{vc->detailView()});
  c.backButtonAction();
  EXPECT_EQ(pagesIn(c.duplicateView()), QList<QWidget*>{vc->view()});
  c.changeToProgressView();
  c.backButtonAction();  // a stopped scan goes back from the progress page
  EXPECT_EQ(pagesIn(c.duplicateView()), QList<QWidget*>{vc->view()});

  // The large-file controller is null until the tab is first used, so it is created here before
  // its pointer is taken.
  c.addListFileView();
  auto* lf = c.listFileVC();
  c.showDetailPage();
  EXPECT_EQ(pagesIn(c.diskView()), QList<QWidget*>{lf->listView()});
  c.listFileBackButtonAction();
  EXPECT_EQ(pagesIn(c.diskView()), QList<QWidget*>{lf->aLoadView()});
}

TEST(MainWindowTest, ClosingTellsTheDelegateAndKeepsTheWindow) {
  // Declared before the controller so that it is destroyed after it, and the delegate pointer
  // stays valid throughout.
  CloseSpy spy;
  DuplicateMainWindowController c;
  c.setDelegate(&spy);
  c.showWindow();
  // Leaving the start page first lets the last check tell a kept page from one that was reset on
  // closing.
  c.changeToProgressView();
  c.closeWindow();
  EXPECT_EQ(spy.closes, 1);
  EXPECT_FALSE(c.window()->isVisible());
  c.showWindow();
  EXPECT_TRUE(c.window()->isVisible());
  // The page state is kept.
  EXPECT_EQ(pagesIn(c.duplicateView()), QList<QWidget*>{c.sameFileDeleteVC()->progressageView()});
}

// The colon parts the left side from the right. Names other than the three window buttons are
// dropped, a layout without a colon goes to the right, and a button named on both sides stays on
// the left only: "close:appmenu,close" gives left {close} and an empty right.
TEST(MainWindowTest, WindowButtonsGoWhereTheDesktopPutsThem) {
  struct Row {
    QString layout;
    QStringList left, right;
  } rows[] = {
      {":minimize,maximize,close", {}, {"minimize", "maximize", "close"}},
      {"close,minimize,maximize:", {"close", "minimize", "maximize"}, {}},
      {"appmenu:close", {}, {"close"}},
      {"close:appmenu,close", {"close"}, {}},
      {"icon,close", {}, {"close"}},
  };
  for (const auto& r : rows) {
    const auto parsed = app::TitleBarView::parseButtonLayout(r.layout);
    EXPECT_EQ(parsed.left, r.left) << r.layout.toStdString();
    EXPECT_EQ(parsed.right, r.right) << r.layout.toStdString();
  }
}

TEST(MainWindowTest, PreviewIsAToggleAndShowsEachKind) {
  test::TempDir dir;
  const std::string textFile = dir.write("notes.txt", "hello\n");
  // The explicit length of 3 is needed because the text begins with a NUL byte, at which a plain C
  // string would end and leave the file empty.
  const std::string other = dir.write("data.bin", std::string("\x00\x01\x02", 3));
  QImage img(8, 8, QImage::Format_RGB32);
  img.fill(Qt::red);
  const std::string picture = dir / "red.png";
  ASSERT_TRUE(img.save(QString::fromStdString(picture)));

  DuplicateMainWindowController c;
  c.showWindow();
  struct Row {
    std::string path;
    app::PreviewWindow::Kind kind;
  } rows[] = {{textFile, app::PreviewWindow::Kind::Text},
              {picture, app::PreviewWindow::Kind::Image},
              {other, app::PreviewWindow::Kind::Other},
              {dir / "gone.txt", app::PreviewWindow::Kind::Other}};
  // Every row must end with the preview closed, since the next request would otherwise close it
  // instead of opening it. The last path was never written, so its ".txt" ending does not make it
  // a text preview.
  for (const auto& r : rows) {
    c.pereviewFileWithFileNodePath(r.path);
    EXPECT_TRUE(app::PreviewWindow::sharedIsVisible()) << r.path;
    EXPECT_EQ(app::PreviewWindow::shared().kind(), r.kind) << r.path;
    EXPECT_EQ(c.filePath(), r.path);
    c.quickLookWithPath(textFile);  // any second request closes it
    EXPECT_FALSE(app::PreviewWindow::sharedIsVisible());
  }
  c.quickLookWithPath(textFile);
  QTest::keyClick(&app::PreviewWindow::shared(), Qt::Key_Escape);
  EXPECT_FALSE(app::PreviewWindow::sharedIsVisible());
}

}  // namespace

namespace {

// Size, place, maximised state and the tab come back with the next window
// (the next start), and the close button is not left lit by its own click.
TEST(MainWindowTest, KeepsItsStateAcrossClosingAndRestarts) {
  {
    // Each controller lives in its own block, so it is destroyed before the next one is built, as
    // in a restart; the settings store outlives them all.
    DuplicateMainWindowController c;
    c.showWindow();
    // The size lies between the limits of 800x506 and 1200x900, so it comes back unclamped.
    c.window()->setGeometry(40, 50, 900, 600);
    c.selectFileListButtonAction();
    c.closeWindow();
  }
  {
    DuplicateMainWindowController c;
    c.showWindow();
    EXPECT_EQ(c.window()->size(), QSize(900, 600));
    EXPECT_EQ(c.window()->pos(), QPoint(40, 50));
    EXPECT_TRUE(c.diskView()->isVisibleTo(c.window()));
    // Restoring the large-file tab has to create its controller too, though nothing selected the
    // tab in this window.
    ASSERT_NE(c.listFileVC(), nullptr);
    c.window()->showMaximized();
    c.selectDuplicateButtonAction();
    c.closeWindow();
  }
  DuplicateMainWindowController c;
  c.showWindow();
  EXPECT_TRUE(c.window()->isMaximized());
  EXPECT_FALSE(c.diskView()->isVisibleTo(c.window()));
  // The duplicate tab was saved last, so the large-file controller is still not created.
  EXPECT_EQ(c.listFileVC(), nullptr);

  // A window button hidden under the pointer (its window closed by it) is
  // not lit when it comes back.
  app::HoverButton button;
  button.setNormalImage("win_close");
  button.setHoverImage("win_close_hover");
  button.show();
  // The enter event is made by hand because no real pointer moves here; it lights the button as
  // hovering would.
  QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
  QApplication::sendEvent(&button, &enter);
  EXPECT_EQ(button.shownImage(), "win_close_hover");
  // No leave event is sent before hiding, so the button has to drop its hover image through the
  // hide and show alone.
  button.hide();
  button.show();
  EXPECT_EQ(button.shownImage(), "win_close");

  // A minimised window stays so when merely shown, and comes back when
  // asked for.
  c.window()->showMinimized();
  // showWindow must not undo the minimising; bringBack is the call that does.
  c.showWindow();
  EXPECT_TRUE(c.window()->isMinimized());
  c.bringBack();
  EXPECT_FALSE(c.window()->isMinimized());
}

}  // namespace
