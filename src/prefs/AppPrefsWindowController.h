// SPDX-License-Identifier: GPL-3.0-or-later
// The preferences window: a toolbar of panes, one checkable item each (the
// item's image is the image resource named like the pane), over a stack of
// the panes; the window takes the size of the pane shown.
//
//   "duplicates_file"  labelled "Duplicates": the duplicate finder's settings
//   "preferences"      the preferences pane
//
// setupToolbar() runs once, before the window is first shown. Each showing
// displays the pane at the index stored under "TWToolbarItem" without
// animation; choosing a toolbar item stores 0 there and displays its pane
// with animation: a cross-fade when "fade" is on, five times slower while
// Shift is held when "shiftSlowsAnimation" is on. The title stays "Twinsift".
//
// One shared instance, made on first use and kept until the application
// ends. GUI thread only.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <memory>
#include <vector>

class QAction;
class QActionGroup;
class QStackedWidget;
class QToolBar;
class QVariantAnimation;

namespace twinsift::prefs {

class PreferenceViewController;

class AppPrefsWindowController : public QObject {
  Q_OBJECT
 public:
  static AppPrefsWindowController& sharedPrefsWindowController();
  // Frees the shared instance (the application's end, tests).
  static void releaseShared();

  AppPrefsWindowController();
  ~AppPrefsWindowController() override;

  // A pane under `label`, its identifier; the toolbar shows `title` (the
  // label when empty) and the image named `label`.
  void addView(QWidget* view, const QString& label, const QString& title = {});
  void displayViewForIdentifier(const QString& identifier, bool animate);
  void setCrossFade(bool fade) { m_crossFade = fade; }
  void setShiftSlowsAnimation(bool slows) { m_shiftSlowsAnimation = slows; }
  bool crossFade() const { return m_crossFade; }
  bool shiftSlowsAnimation() const { return m_shiftSlowsAnimation; }
  void showWindow();
  void setupToolbar();
  // Whether the session has a tray for the status icon (the preferences'
  // status-icon box); kept for the pane when it is made later.
  void setStatusItemAvailable(bool available);

  QMainWindow* window() const { return m_window.get(); }
  QToolBar* toolbar() const { return m_toolbar; }
  // The toolbar item of a pane, or null.
  QAction* toolbarItem(const QString& identifier) const;
  void setSelectedItemIdentifier(const QString& identifier);
  QString selectedItemIdentifier() const;
  // The pane shown.
  QWidget* currentView() const;
  PreferenceViewController* prefViewController() const { return m_prefViewController.get(); }
  // The cross-fade running, if any.
  QVariantAnimation* animation() const { return m_animation; }

 private:
  void chooseToolbarItem(QAction* item);
  void fitToPane(QWidget* pane);

  struct Pane {
    QString identifier;
    QWidget* view;
    QAction* item;
  };
  std::unique_ptr<QMainWindow> m_window;
  QToolBar* m_toolbar;
  QActionGroup* m_items;
  QStackedWidget* m_stack;
  std::vector<Pane> m_panes;
  std::unique_ptr<PreferenceViewController> m_prefViewController;
  QVariantAnimation* m_animation = nullptr;
  QPointer<QWidget> m_fadingPane;
  bool m_crossFade = true;
  bool m_shiftSlowsAnimation = true;
  bool m_toolbarSetUp = false;
  bool m_statusItemAvailable = true;
};

}  // namespace twinsift::prefs
