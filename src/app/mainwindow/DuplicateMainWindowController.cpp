// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/mainwindow/DuplicateMainWindowController.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QShortcut>
#include <QWindow>

#include "app/mainwindow/HoverButton.h"
#include "platform/UserDefaults.h"
#include "settings/DefaultsKeys.h"
#include "app/mainwindow/PreviewWindow.h"
#include "app/mainwindow/TitleBarView.h"
#include "app/mainwindow/ToplineView.h"
#include "dupscreen/SameFileDeleteViewController.h"
#include "largefiles/ListFileViewController.h"
#include "ui_DuplicateMainWindowController.h"
#include "widgets/ImageView.h"
#include "widgets/Images.h"
#include "widgets/Localized.h"
#include "widgets/PageLook.h"

namespace twinsift::app {

using widgets::ImageView;
using widgets::Images;
using widgets::localized;
using widgets::pixelFont;
using widgets::textColorSheet;

namespace {

// Runs the frameless main window, which draws its own title bar with two tabs, window buttons and
// a menu. The constructor sets up the form, then the window buttons, then the rest of the bar,
// because the later steps use what the earlier ones made. A tab choice goes through showTab(), and
// a page change inside a tab goes through swapPage(), while the pages belong to the two screen
// controllers. Moves, resizes and tab changes restart one timer that saves the geometry and the
// tab, and the first showWindow() reads them back.
constexpr int kTitleBarHeight = 62;
// Width in pixels of the strip along each side of the window where a left press starts a resize.
constexpr int kResizeMargin = 6;

// A click target over a tab's image and label; a pointer over the other tab
// lights it faintly.
class TabButton final : public QAbstractButton {
 public:
  // The image is not owned; it and the button are both children of the title bar. The button keeps
  // no selected state of its own: paintEvent() reads it from the image's name.
  TabButton(QWidget* parent, ImageView* image) : QAbstractButton(parent), m_image(image) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);  // and Ctrl+1, Ctrl+2
    setAttribute(Qt::WA_Hover);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // The focus ring is drawn before the early return, so the selected tab shows it too.
    if (hasFocus()) widgets::drawFocusRing(p, QRectF(rect()).adjusted(10, 4, -10, -2), 10);
    if (!underMouse() || m_image->imageName() == QLatin1String("tab_on")) return;
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // Alpha 18 of 255 is about 7 percent, so the label and image beneath the button still show
    // through.
    p.setBrush(QColor(100, 119, 255, 18));
    p.drawRoundedRect(QRectF(rect()).adjusted(12, 6, -12, -4), 10, 10);
  }
  void enterEvent(QEnterEvent* e) override {
    // The painting depends on underMouse(), so entering and leaving must each ask for a repaint.
    // The focus handlers do the same for the ring.
    update();
    QAbstractButton::enterEvent(e);
  }
  void focusInEvent(QFocusEvent* e) override {
    update();
    QAbstractButton::focusInEvent(e);
  }
  void focusOutEvent(QFocusEvent* e) override {
    update();
    QAbstractButton::focusOutEvent(e);
  }
  void leaveEvent(QEvent* e) override {
    update();
    QAbstractButton::leaveEvent(e);
  }

 private:
  ImageView* m_image;
};

}  // namespace

// The top-level window: frameless, resizable from its edges, with a thin
// outline while it is not maximised. Closing it tells the controller.
class DuplicateMainWindowController::Window final : public QWidget {
 public:
  explicit Window(DuplicateMainWindowController* owner)
      : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), m_owner(owner) {
    // The controller's unique_ptr owns the window, so a close may only hide it; a deletion by Qt
    // would leave that pointer dangling.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setMouseTracking(true);
  }

  // windowHandle() is null until the native window exists, so showWindow() calls this after
  // show(). Repeating it on later shows does not double the filter, since Qt moves an installed
  // filter instead of adding it again.
  void watchEdges() {
    if (QWindow* w = windowHandle()) w->installEventFilter(this);
  }

 protected:
  void closeEvent(QCloseEvent* event) override {
    // Saves before the delegate hears of the close, and also stops a timed save that is still
    // pending.
    m_owner->saveWindowState();
    if (m_owner->m_delegate) m_owner->m_delegate->closeMainWindow();
    PreviewWindow::closeShared();
    event->accept();
  }

  void changeEvent(QEvent* event) override {
    if (event->type() == QEvent::WindowStateChange) {
      // One pixel of margin keeps the child widgets off the outline that paintEvent() draws. A
      // maximised or full-screen window has no outline and gets no margin.
      const int m = isMaximized() || isFullScreen() ? 0 : 1;
      if (layout()) layout()->setContentsMargins(m, m, m, m);
      // Done here and not in toggleMaximized(), so that a change made by the desktop updates the
      // button too.
      m_owner->updateMaximizeButton();
      m_owner->windowStateChanged();
    }
    QWidget::changeEvent(event);
  }
  void moveEvent(QMoveEvent* event) override {
    m_owner->windowStateChanged();
    QWidget::moveEvent(event);
  }
  void resizeEvent(QResizeEvent* event) override {
    m_owner->windowStateChanged();
    QWidget::resizeEvent(event);
  }

  void paintEvent(QPaintEvent*) override {
    if (isMaximized() || isFullScreen()) return;
    QPainter p(this);
    p.setPen(QColor(213, 218, 227));
    // A one-pixel outline reaches one pixel past the rectangle's width and height. An 800 by 506
    // window therefore draws 799 by 505, or the right and bottom lines would fall outside.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
  }

  // Watches the native window, which gets mouse events before they are passed to the child
  // widgets, so the edges work even where a child covers them. A move with no button held sets the
  // cursor, and a left press on an edge hands the resize to the window system.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (isMaximized() || isFullScreen()) return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::MouseMove || event->type() == QEvent::MouseButtonPress) {
      auto* me = static_cast<QMouseEvent*>(event);
      const Qt::Edges edges = edgesAt(me->position().toPoint());
      if (event->type() == QEvent::MouseMove && me->buttons() == Qt::NoButton) {
        // The cursor is touched only when the edge under the pointer changes, not on every move.
        if (edges != m_edges) {
          m_edges = edges;
          if (edges) setCursor(cursorFor(edges)); else unsetCursor();
        }
      } else if (event->type() == QEvent::MouseButtonPress && me->button() == Qt::LeftButton && edges) {
        // Returning true swallows the press, so the widget under the edge is not clicked. If the
        // system does not start the resize, the press is delivered as usual.
        if (QWindow* w = windowHandle(); w && w->startSystemResize(edges)) return true;
      }
    }
    return QWidget::eventFilter(watched, event);
  }

 private:
  // Edges add up at a corner. In a window 800 wide, x from 0 to 5 is the left edge and 794 to 799
  // the right one, so the point (2, 3) gives left and top. A point further inside gives no edge.
  Qt::Edges edgesAt(QPoint p) const {
    Qt::Edges e;
    if (p.x() < kResizeMargin) e |= Qt::LeftEdge;
    if (p.x() >= width() - kResizeMargin) e |= Qt::RightEdge;
    if (p.y() < kResizeMargin) e |= Qt::TopEdge;
    if (p.y() >= height() - kResizeMargin) e |= Qt::BottomEdge;
    return e;
  }
  // Expects at least one edge, which the caller checks. Corners come first because they would also
  // pass the left-or-right test below.
  static Qt::CursorShape cursorFor(Qt::Edges e) {
    if (e == (Qt::LeftEdge | Qt::TopEdge) || e == (Qt::RightEdge | Qt::BottomEdge)) return Qt::SizeFDiagCursor;
    if (e == (Qt::RightEdge | Qt::TopEdge) || e == (Qt::LeftEdge | Qt::BottomEdge)) return Qt::SizeBDiagCursor;
    if (e & (Qt::LeftEdge | Qt::RightEdge)) return Qt::SizeHorCursor;
    return Qt::SizeVerCursor;
  }

  DuplicateMainWindowController* m_owner;
  Qt::Edges m_edges;
};

DuplicateMainWindowController::DuplicateMainWindowController(QObject* parent)
    : QObject(parent), m_aWindow(std::make_unique<Window>(this)), m_ui(std::make_unique<Ui::DuplicateMainWindowController>()) {
  m_ui->setupUi(m_aWindow.get());
  m_aWindow->setWindowTitle(localized("Twinsift"));
  awakeFromNib();
  windowDidLoad();
  m_saveTimer.setSingleShot(true);
  m_saveTimer.setInterval(500);
  connect(&m_saveTimer, &QTimer::timeout, this, &DuplicateMainWindowController::saveWindowState);
}

DuplicateMainWindowController::~DuplicateMainWindowController() {
  // The screens own their pages; they go before the window that shows them.
  m_sameFileDeleteVC.reset();
  m_listFileVC.reset();
}

QWidget* DuplicateMainWindowController::window() const { return m_aWindow.get(); }
QWidget* DuplicateMainWindowController::duplicateView() const { return m_ui->duplicateView; }
QWidget* DuplicateMainWindowController::diskView() const { return m_ui->diskView; }
QWidget* DuplicateMainWindowController::titleBarView() const { return m_ui->titleBarView; }
QLabel* DuplicateMainWindowController::titleLabel() const { return m_ui->titleLabel; }

void DuplicateMainWindowController::showWindow() {
  // The saved state is read before m_shownOnce is set. Restoring can move the window and switch
  // the tab, and those changes must not start a save.
  const bool restored = !m_shownOnce && restoreWindowState();
  m_shownOnce = true;
  // Minimised, it stays so: the menu's rebuilds show the window too, and
  // only an explicit request brings it back (bringBack()).
  if (m_aWindow->isVisible() && m_aWindow->isMinimized()) return;
  // Without a restored geometry the window is centred in the part of the screen that panels leave
  // free. This also applies when a closed window is shown again, since the state is restored only
  // once.
  if (!m_aWindow->isVisible() && !restored) {
    if (QScreen* s = m_aWindow->screen()) {
      QRect r(QPoint(), m_aWindow->size());
      r.moveCenter(s->availableGeometry().center());
      m_aWindow->move(r.topLeft());
    }
  }
  m_aWindow->show();
  m_aWindow->watchEdges();
  m_aWindow->raise();
  m_aWindow->activateWindow();
}

// Starting a running timer begins its 500 ms again, so a drag without pauses ends in one save,
// half a second after it stops.
void DuplicateMainWindowController::windowStateChanged() {
  // Saved a moment after the last change, not on every pixel of a drag.
  if (m_shownOnce) m_saveTimer.start();
}

void DuplicateMainWindowController::saveWindowState() {
  // Until the first show the window has just its default geometry, which would overwrite the saved
  // one.
  if (!m_shownOnce) return;
  m_saveTimer.stop();
  auto& defaults = platform::UserDefaults::standardUserDefaults();
  // saveGeometry() returns raw bytes; Base64 turns them into text that a string setting can hold.
  defaults.setString(settings::keys::kMainWindowGeometry, m_aWindow->saveGeometry().toBase64().toStdString());
  // Stores 1 for the large-file tab and 0 for the duplicate tab. isHidden() tells which view was
  // hidden on purpose, while isVisible() would be false for both whenever the window itself is not
  // showing.
  defaults.setInteger(settings::keys::kMainWindowTab, m_ui->duplicateView->isHidden() ? 1 : 0);
}

bool DuplicateMainWindowController::restoreWindowState() {
  auto& defaults = platform::UserDefaults::standardUserDefaults();
  // The tab is restored whether or not there is a geometry. The return value speaks of the
  // geometry alone, so that showWindow() knows when to centre the window.
  if (defaults.integerForKey(settings::keys::kMainWindowTab) == 1) selectFileListButtonAction();
  const std::string geometry = defaults.stringForKey(settings::keys::kMainWindowGeometry);
  return !geometry.empty() && m_aWindow->restoreGeometry(QByteArray::fromBase64(QByteArray::fromStdString(geometry)));
}

void DuplicateMainWindowController::bringBack() {
  // Clears just the minimised flag, so a window that was maximised comes back maximised. This must
  // precede showWindow(), which leaves a minimised window alone.
  if (m_aWindow->isMinimized()) m_aWindow->setWindowState(m_aWindow->windowState() & ~Qt::WindowMinimized);
  showWindow();
}

void DuplicateMainWindowController::becomeFirstResponder() { m_aWindow->setFocus(Qt::ActiveWindowFocusReason); }

void DuplicateMainWindowController::closeWindow() { m_aWindow->close(); }

void DuplicateMainWindowController::awakeFromNib() {
  // The hover image is named after the normal one: win_close gives win_close_hover.
  // layoutTitleBar() counts on the size of 24 pixels.
  auto makeButton = [this](const QString& image, const char* tip) {
    auto* b = new HoverButton(m_ui->titleBarView);
    b->setNormalImage(image);
    b->setHoverImage(image + QStringLiteral("_hover"));
    b->setToolTip(localized(tip));
    b->setAccessibleName(localized(tip));
    b->resize(24, 24);
    return b;
  };
  m_closeButton = makeButton(QStringLiteral("win_close"), "Close");
  m_minButton = makeButton(QStringLiteral("win_min"), "Minimize");
  m_maxButton = makeButton(QStringLiteral("win_max"), "Maximize");
  connect(m_closeButton, &QAbstractButton::clicked, this, &DuplicateMainWindowController::closeWindow);
  connect(m_minButton, &QAbstractButton::clicked, this, [this] { m_aWindow->showMinimized(); });
  connect(m_maxButton, &QAbstractButton::clicked, this, &DuplicateMainWindowController::toggleMaximized);
}

void DuplicateMainWindowController::windowDidLoad() {
  Window* w = m_aWindow.get();
  auto* bar = m_ui->titleBarView;
  w->setMinimumSize(800, 506);
  w->setMaximumSize(1200, 900);
  w->resize(800, 506);

  m_header = new ImageView(bar);
  m_header->setScaling(ImageView::Scaling::AxesIndependently);
  m_header->setImageName(QStringLiteral("wheader"));
  // The form's title label already exists, and a child added later would cover it, so the
  // background goes to the bottom.
  m_header->lower();
  m_topline = new ToplineView(bar);

  m_logo = new ImageView(bar);
  m_logo->setImageName(QStringLiteral("logo"));
  QLabel* title = m_ui->titleLabel;
  title->setFont(pixelFont(15, true));
  title->setText(localized("Twinsift"));
  title->setStyleSheet(textColorSheet());
  // Mouse events over the title go to the bar behind it instead of ending at the label.
  title->setAttribute(Qt::WA_TransparentForMouseEvents);

  // Returns the tab's image and hands the label back through the reference. The click button is
  // made after both, so it lies above them and takes the clicks.
  auto makeTab = [bar](const QString& image, const char* text, QLabel*& label) {
    auto* view = new ImageView(bar);
    view->setScaling(ImageView::Scaling::AxesIndependently);
    view->setImageName(image);
    label = new QLabel(localized(text), bar);
    label->setFont(pixelFont(14, true));
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(textColorSheet());
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return view;
  };
  m_dupImageView = makeTab(QStringLiteral("tab_on"), "Duplicate File Finder", m_dupLabel);
  m_lagFileImageView = makeTab(QStringLiteral("tab"), "Large File Finder", m_lagLabel);
  m_duplicateButton = new TabButton(bar, m_dupImageView);
  m_duplicateButton->setAccessibleName(localized("Duplicate File Finder"));
  m_fileListButton = new TabButton(bar, m_lagFileImageView);
  m_fileListButton->setAccessibleName(localized("Large File Finder"));
  connect(m_duplicateButton, &QAbstractButton::clicked, this, &DuplicateMainWindowController::selectDuplicateButtonAction);
  connect(m_fileListButton, &QAbstractButton::clicked, this, &DuplicateMainWindowController::selectFileListButtonAction);
  auto* dupKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_1), w);
  connect(dupKey, &QShortcut::activated, this, &DuplicateMainWindowController::selectDuplicateButtonAction);
  auto* lagKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_2), w);
  connect(lagKey, &QShortcut::activated, this, &DuplicateMainWindowController::selectFileListButtonAction);
  m_duplicateButton->setToolTip(localized("Duplicate File Finder") + QStringLiteral(" (Ctrl+1)"));
  m_fileListButton->setToolTip(localized("Large File Finder") + QStringLiteral(" (Ctrl+2)"));
  // These buttons were made before the images and tabs, and later siblings stack above earlier
  // ones, so they are raised again.
  for (QWidget* b : {static_cast<QWidget*>(m_closeButton), static_cast<QWidget*>(m_minButton),
                     static_cast<QWidget*>(m_maxButton)})
    b->raise();

  connect(static_cast<TitleBarView*>(bar), &TitleBarView::resized, this, &DuplicateMainWindowController::layoutTitleBar);
  connect(static_cast<TitleBarView*>(bar), &TitleBarView::toggleMaximizeRequested, this,
          &DuplicateMainWindowController::toggleMaximized);
  // The first layout; later ones follow the bar's resized signal or a call of setMainMenus().
  layoutTitleBar();

  // The duplicate screen is built at once, while the large-file screen waits for
  // addListFileView().
  if (!m_sameFileDeleteVC) {
    m_sameFileDeleteVC = std::make_unique<dupscreen::SameFileDeleteViewController>("SameFileDeleteViewController");
    m_sameFileDeleteVC->setMainWindow(w);
    m_sameFileDeleteVC->setDelegate(this);
    swapPage(m_ui->duplicateView, nullptr, m_sameFileDeleteVC->view());
  }
}

void DuplicateMainWindowController::layoutTitleBar() {
  QWidget* bar = m_ui->titleBarView;
  const int w = bar->width();
  m_header->setGeometry(0, 0, w, kTitleBarHeight);
  m_topline->setGeometry(0, kTitleBarHeight - 1, w, 1);
  // The tabs keep their places relative to the centre of the bar.
  const int dx = (w - 800) / 2;
  // The positions are meant for a bar 800 wide, where dx is 0. At 1000 wide dx is 100, and the
  // tabs start at 302 and 508. Each click button gets the same rectangle as its image.
  m_dupImageView->setGeometry(202 + dx, 22, 190, 40);
  m_lagFileImageView->setGeometry(408 + dx, 22, 190, 40);
  m_dupLabel->setGeometry(210 + dx, 32, 174, 18);
  m_lagLabel->setGeometry(416 + dx, 32, 174, 18);
  m_duplicateButton->setGeometry(202 + dx, 22, 190, 40);
  m_fileListButton->setGeometry(408 + dx, 22, 190, 40);

  const TitleBarView::ButtonLayout layout = TitleBarView::desktopButtonLayout();
  auto buttonFor = [this](const QString& name) -> QWidget* {
    if (name == QLatin1String("close")) return m_closeButton;
    if (name == QLatin1String("minimize")) return m_minButton;
    return m_maxButton;
  };
  constexpr int y = 19, step = 32, side = 16;
  // Buttons on the left start at 16 and advance by 32, which is their width of 24 and a gap of 8.
  // Three of them stand at 16, 48 and 80, and the logo follows at 112 + 8 = 120; with none it
  // stands at 16.
  int left = side;
  for (const QString& n : layout.left) {
    buttonFor(n)->move(left, y);
    left += step;
  }
  if (!layout.left.isEmpty()) left += 8;
  // The right group is filled from the edge inwards, so the list is read backwards to keep its
  // last name outermost. In a bar 800 wide, three buttons stand at 760, 728 and 696, which leaves
  // right at 664 and puts the menu button at 656.
  int right = w - side - 24;
  for (auto it = layout.right.crbegin(); it != layout.right.crend(); ++it) {
    buttonFor(*it)->move(right, y);
    right -= step;
  }
  // A button that the desktop's layout does not name was not placed above, so it is hidden.
  for (const QString& n : {QStringLiteral("close"), QStringLiteral("minimize"), QStringLiteral("maximize")})
    buttonFor(n)->setVisible(layout.left.contains(n) || layout.right.contains(n));
  // The menu button does not exist until the first setMainMenus().
  if (m_menuButton) {
    m_menuButton->move(right - 8, y);
    right -= step + 8;
  }
  m_logo->setGeometry(left, y, 24, 24);
  m_ui->titleLabel->setGeometry(left + 32, y, 120, 24);
}

void DuplicateMainWindowController::toggleMaximized() {
  if (m_aWindow->isMaximized()) m_aWindow->showNormal(); else m_aWindow->showMaximized();
}

void DuplicateMainWindowController::updateMaximizeButton() {
  const bool max = m_aWindow->isMaximized();
  m_maxButton->setNormalImage(max ? QStringLiteral("win_restore") : QStringLiteral("win_max"));
  m_maxButton->setHoverImage(max ? QStringLiteral("win_restore_hover") : QStringLiteral("win_max_hover"));
  m_maxButton->setToolTip(localized(max ? "Restore" : "Maximize"));
}

// The first call builds the popup and its button; later calls refill the same popup. The menus
// stay the caller's: clear() takes their entries out without deleting them, because each entry's
// action belongs to its own menu.
void DuplicateMainWindowController::setMainMenus(const QList<QMenu*>& menus) {
  if (!m_menu) {
    m_menu = new QMenu(m_aWindow.get());
    m_menuButton = new HoverButton(m_ui->titleBarView);
    m_menuButton->setNormalImage(QStringLiteral("win_menu"));
    m_menuButton->setHoverImage(QStringLiteral("win_menu_hover"));
    m_menuButton->resize(24, 24);
    // A child added to a parent that is already showing stays hidden until it is shown itself.
    m_menuButton->show();
    connect(m_menuButton, &QAbstractButton::clicked, this, [this] {
      m_menu->popup(m_menuButton->mapToGlobal(QPoint(0, m_menuButton->height() + 4)));
    });
  }
  m_menu->clear();
  for (QMenu* menu : menus) {
    m_menu->addMenu(menu);
    // Shortcuts of the menus work while the window is active.
    for (QAction* a : menu->actions())
      if (!a->shortcut().isEmpty()) m_aWindow->addAction(a);
  }
  layoutTitleBar();
}

QAbstractButton* DuplicateMainWindowController::menuButton() const { return m_menuButton; }

// Serves clicks, shortcuts and the restored tab alike. The views are just hidden or shown, so each
// tab keeps the page it was on.
void DuplicateMainWindowController::showTab(bool duplicateTab) {
  windowStateChanged();
  // update() merely schedules a paint, so the buttons are drawn with the image names set below.
  m_duplicateButton->update();
  m_fileListButton->update();
  const QString on = QStringLiteral("tab_on"), off = QStringLiteral("tab");
  m_dupImageView->setImageName(duplicateTab ? on : off);
  m_lagFileImageView->setImageName(duplicateTab ? off : on);
  m_ui->duplicateView->setHidden(!duplicateTab);
  m_ui->diskView->setHidden(duplicateTab);
}

void DuplicateMainWindowController::selectDuplicateButtonAction() { showTab(true); }

void DuplicateMainWindowController::selectFileListButtonAction() {
  showTab(false);
  addListFileView();
}

// Builds the large-file screen when its tab is first chosen. Later calls return at once, which
// keeps the screen and its current page.
void DuplicateMainWindowController::addListFileView() {
  if (m_listFileVC) return;
  m_listFileVC = std::make_unique<large::ListFileViewController>("ListFileViewController");
  m_listFileVC->setMainWindow(m_aWindow.get());
  m_listFileVC->setDetagate(this);
  swapPage(m_ui->diskView, nullptr, m_listFileVC->aLoadView());
}

// Takes one page out of the container and puts another in; either may be null. A page to remove
// that is not in this container is left alone, so callers may name one that might not be showing.
// The removed page loses its parent but is not deleted, since its screen controller owns it.
void DuplicateMainWindowController::swapPage(QWidget* container, QWidget* from, QWidget* to) {
  if (from && from->parentWidget() == container) {
    container->layout()->removeWidget(from);
    from->hide();
    from->setParent(nullptr);
  }
  if (to && to->parentWidget() != container) {
    to->setParent(container);
    container->layout()->addWidget(to);
  }
  // setParent() hides the widget it moves, so a page that was just added needs this as well.
  if (to) to->show();
}

void DuplicateMainWindowController::changeToProgressView() {
  swapPage(m_ui->duplicateView, m_sameFileDeleteVC->view(), m_sameFileDeleteVC->progressageView());
}

// Removes the progress page alone, so it has to follow changeToProgressView(); a start page still
// in the container would stay beside the results.
void DuplicateMainWindowController::changeToDetailView() {
  swapPage(m_ui->duplicateView, m_sameFileDeleteVC->progressageView(), m_sameFileDeleteVC->detailView());
}

void DuplicateMainWindowController::backButtonAction() {
  // The results page goes; a stop on the progress page comes back here too.
  swapPage(m_ui->duplicateView, m_sameFileDeleteVC->detailView(), nullptr);
  // Coming from the results, the progress page is already out, so this just adds the start page.
  // After a stop it is the call above that finds nothing to remove.
  swapPage(m_ui->duplicateView, m_sameFileDeleteVC->progressageView(), m_sameFileDeleteVC->view());
}

// Needs m_listFileVC, as showDetailPage() does, so addListFileView() must have run before.
void DuplicateMainWindowController::listFileBackButtonAction() {
  swapPage(m_ui->diskView, m_listFileVC->listView(), m_listFileVC->aLoadView());
}

void DuplicateMainWindowController::showDetailPage() {
  swapPage(m_ui->diskView, m_listFileVC->aLoadView(), m_listFileVC->listView());
}

void DuplicateMainWindowController::pereviewFileWithFileNodePath(const std::string& path) { quickLookWithPath(path); }

// Works as a toggle: a call while the preview is open closes it, even for another path, and the
// next call opens it again. m_filePath takes the new path either way.
void DuplicateMainWindowController::quickLookWithPath(const std::string& path) {
  m_filePath = path;
  if (PreviewWindow::sharedIsVisible()) {
    PreviewWindow::closeShared();
    return;
  }
  PreviewWindow::shared().showPath(path, m_aWindow.get());
}

}  // namespace twinsift::app
