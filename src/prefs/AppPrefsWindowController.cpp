// SPDX-License-Identifier: GPL-3.0-or-later
#include "prefs/AppPrefsWindowController.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QLayout>
#include <QStackedWidget>
#include <QToolBar>
#include <QVariantAnimation>
#include <algorithm>

#include "platform/UserDefaults.h"
#include "prefs/PreferenceViewController.h"
#include "settings/DefaultsKeys.h"
#include "widgets/Images.h"
#include "widgets/Localized.h"

namespace twinsift::prefs {

using platform::UserDefaults;
using widgets::localized;

namespace {

// Runs the preferences window, built on demand, and switches the panes in it. showWindow() fills
// the toolbar and stack through setupToolbar(), then checks and displays the pane whose index is
// stored; a click goes from the action group to chooseToolbarItem() and on to
// displayViewForIdentifier(), which swaps the pane, fits the window to it and may fade it in. One
// string ties a pane together: its identifier is also its action's object name and its icon's
// name. The order of m_panes gives the stored index its meaning, so panes must be added in a fixed
// order.
std::unique_ptr<AppPrefsWindowController>& shared() {
  static std::unique_ptr<AppPrefsWindowController> instance;
  return instance;
}

constexpr int kFadeMs = 250;
constexpr int kMinimumWidth = 480;

}  // namespace

// After releaseShared() the next call builds a new controller, so a reference taken earlier must
// not be kept across a release.
AppPrefsWindowController& AppPrefsWindowController::sharedPrefsWindowController() {
  if (!shared()) shared() = std::make_unique<AppPrefsWindowController>();
  return *shared();
}

void AppPrefsWindowController::releaseShared() { shared().reset(); }

AppPrefsWindowController::AppPrefsWindowController()
    : m_window(std::make_unique<QMainWindow>()),
      m_toolbar(new QToolBar(m_window.get())),
      m_items(new QActionGroup(this)),
      m_stack(new QStackedWidget(m_window.get())) {
  m_window->setObjectName(QStringLiteral("AppPrefsWindow"));
  m_window->setWindowTitle(localized("Twinsift"));
  m_toolbar->setObjectName(QStringLiteral("prefsToolbar"));
  m_toolbar->setMovable(false);
  m_toolbar->setFloatable(false);
  // The toolbar is the window's way to change panes, so the action that would hide it is itself
  // hidden, and the window's context menu is turned off below.
  m_toolbar->toggleViewAction()->setVisible(false);
  m_toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  m_toolbar->setIconSize(QSize(32, 32));
  m_window->setContextMenuPolicy(Qt::NoContextMenu);
  m_window->addToolBar(Qt::TopToolBarArea, m_toolbar);
  m_window->setCentralWidget(m_stack);
  m_items->setExclusive(true);
  // triggered() reports activation by the user, not setChecked(), so selecting an item from code
  // neither stores nor displays anything.
  connect(m_items, &QActionGroup::triggered, this, &AppPrefsWindowController::chooseToolbarItem);
}

// Deleting the window deletes the stacked panes and thereby clears the QPointers in
// PreferenceViewController. Left to member order, the controller would be destroyed first, while
// its panes were still alive.
AppPrefsWindowController::~AppPrefsWindowController() {
  // The panes belong to the window now; the controller that fills them goes after.
  m_window.reset();
}

void AppPrefsWindowController::setupToolbar() {
  if (m_toolbarSetUp) return;
  m_toolbarSetUp = true;
  m_prefViewController = std::make_unique<PreferenceViewController>();
  // The availability may have been set before this controller existed, so the remembered value is
  // handed over before the panes load.
  m_prefViewController->setStatusItemAvailable(m_statusItemAvailable);
  addView(m_prefViewController->duplicatesView(), QStringLiteral("duplicates_file"), localized("Duplicates"));
  addView(m_prefViewController->view(), QStringLiteral("preferences"), localized("Preferences"));
  UserDefaults& d = UserDefaults::standardUserDefaults();
  // Both animation flags are read from the store here, replacing values set earlier; later calls
  // of the setters hold.
  setCrossFade(d.boolForKey(settings::keys::kFade));
  setShiftSlowsAnimation(d.boolForKey(settings::keys::kShiftSlowsAnimation));
}

// The stack becomes the view's parent and so its owner. Labels must be unique, because lookups
// stop at the first match.
void AppPrefsWindowController::addView(QWidget* view, const QString& label, const QString& title) {
  auto* item = new QAction(widgets::Images::icon(label), title.isEmpty() ? label : title, m_items);
  item->setObjectName(label);
  item->setCheckable(true);
  m_toolbar->addAction(item);
  m_stack->addWidget(view);
  m_panes.push_back({label, view, item});
}

void AppPrefsWindowController::setStatusItemAvailable(bool available) {
  m_statusItemAvailable = available;
  if (m_prefViewController) m_prefViewController->setStatusItemAvailable(available);
}

QAction* AppPrefsWindowController::toolbarItem(const QString& identifier) const {
  for (const Pane& p : m_panes)
    if (p.identifier == identifier) return p.item;
  return nullptr;
}

void AppPrefsWindowController::setSelectedItemIdentifier(const QString& identifier) {
  if (QAction* item = toolbarItem(identifier)) item->setChecked(true);
}

QString AppPrefsWindowController::selectedItemIdentifier() const {
  QAction* item = m_items->checkedAction();
  return item ? item->objectName() : QString();
}

QWidget* AppPrefsWindowController::currentView() const { return m_stack->currentWidget(); }

void AppPrefsWindowController::showWindow() {
  setupToolbar();
  if (!m_panes.empty()) {
    const long long stored = UserDefaults::standardUserDefaults().integerForKey(settings::keys::kToolbarItem);
    // A negative index or one past the end falls back to the first pane: with two panes, 1 gives
    // "preferences", while -1 and 2 give "duplicates_file".
    const size_t index = stored >= 0 && static_cast<size_t>(stored) < m_panes.size() ? static_cast<size_t>(stored) : 0;
    setSelectedItemIdentifier(m_panes[index].identifier);
    displayViewForIdentifier(m_panes[index].identifier, false);
  }
  m_window->show();
  m_window->raise();
  m_window->activateWindow();
}

void AppPrefsWindowController::chooseToolbarItem(QAction* item) {
  UserDefaults& d = UserDefaults::standardUserDefaults();
  d.setInteger(settings::keys::kToolbarItem, 0);
  d.synchronize();
  displayViewForIdentifier(item->objectName(), true);
}

void AppPrefsWindowController::displayViewForIdentifier(const QString& identifier, bool animate) {
  auto it = std::find_if(m_panes.begin(), m_panes.end(), [&](const Pane& p) { return p.identifier == identifier; });
  if (it == m_panes.end()) return;
  QWidget* pane = it->view;
  // This must be asked before the stack switches; afterwards the answer would be false for any
  // pane.
  const bool changes = m_stack->currentWidget() != pane;
  if (m_animation) {
    // A fade still running ends at once, its pane fully drawn.
    m_animation->stop();
    // Stopping a fade midway does not emit finished(), so the cleanup of that handler is done here
    // by hand.
    delete m_animation;
    m_animation = nullptr;
    if (m_fadingPane) m_fadingPane->setGraphicsEffect(nullptr);
  }
  m_stack->setCurrentWidget(pane);
  fitToPane(pane);
  if (animate && changes && m_crossFade) {
    // The pane owns the effect once it is set, and setting a null effect deletes it. Opacity
    // starts at 0 so that the pane does not flash before the first step.
    auto* effect = new QGraphicsOpacityEffect(pane);
    effect->setOpacity(0.0);
    pane->setGraphicsEffect(effect);
    const bool slow = m_shiftSlowsAnimation && (QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier);
    m_fadingPane = pane;
    m_animation = new QVariantAnimation(this);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setDuration(slow ? kFadeMs * 5 : kFadeMs);
    // The effect is the connection's context, so deleting it also ends the updates that would
    // write to it.
    connect(m_animation, &QVariantAnimation::valueChanged, effect,
            [effect](const QVariant& v) { effect->setOpacity(v.toDouble()); });
    connect(m_animation, &QVariantAnimation::finished, pane, [this, pane] {
      pane->setGraphicsEffect(nullptr);
      // The animation is still emitting its signal here, so it can only be deleted later.
      m_animation->deleteLater();
      m_animation = nullptr;
      m_fadingPane = nullptr;
    });
    m_animation->start();
  }
  m_window->setWindowTitle(localized("Twinsift"));
}

void AppPrefsWindowController::fitToPane(QWidget* pane) {
  // The stack takes the size of the pane shown, not of its largest pane.
  for (const Pane& p : m_panes)
    p.view->setSizePolicy(p.view == pane ? QSizePolicy::Preferred : QSizePolicy::Ignored,
                          p.view == pane ? QSizePolicy::Preferred : QSizePolicy::Ignored);
  // The larger of both hints is taken in each direction, then the width is raised to the minimum:
  // a hint of 420 by 300 gives a stack of 480 by 300.
  const QSize hint = pane->sizeHint().expandedTo(pane->minimumSizeHint());
  m_stack->setFixedSize(std::max(hint.width(), kMinimumWidth), hint.height());
  // The layout must take in the stack's new fixed size first, or the window's size hint below
  // could still be that of the previous pane.
  if (m_window->layout()) m_window->layout()->activate();
  m_window->setFixedSize(m_window->sizeHint());
}

}  // namespace twinsift::prefs
