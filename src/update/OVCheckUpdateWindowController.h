// SPDX-License-Identifier: GPL-3.0-or-later
// The check-for-updates window "UpdateVersionXib": one of its views at a
// time — checking, no network, could not check (the no-network view with
// its own text), up to date, or the update with its headline, caption and
// feature lines and a button that opens the download page.
//
// The window is application-modal but runs no nested loop: showWindow()
// returns at once and the check runs on the event loop (UpdateCheck), the
// checking view shown meanwhile. It fades in when shown; a close request
// (the window manager's close, Escape) fades it out and closes it at alpha
// 0; its own buttons close it at once.
//
// Texts from the descriptor are shown as plain text, never as markup.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>
#include <vector>

#include "update/UpdateCheck.h"

class QDialog;
class QFont;
class QLabel;
class QProgressBar;
class QPropertyAnimation;
class QPushButton;
class QScrollArea;
class QWidget;

namespace Ui {
class UpdateVersionXib;
}

namespace twinsift::update {

class OVCheckUpdateWindowController : public QObject {
  Q_OBJECT

 public:
  // A window that runs a check of its own from `sources` when shown.
  explicit OVCheckUpdateWindowController(UpdateSources sources = UpdateSources::current(),
                                         QObject* parent = nullptr);
  // A window that shows a check that already ran (the check at launch).
  explicit OVCheckUpdateWindowController(const UpdateResult& result, UpdateSources sources = UpdateSources::current(),
                                         QObject* parent = nullptr);
  ~OVCheckUpdateWindowController() override;

  // Centres the window on the screen, shows it application-modal with the
  // fade-in and, the first time, starts the check.
  void showWindow();

  void awakeFromNib();
  void windowDidLoad();
  void getVersionChange();
  // Shows the result of a check.
  void showResult(const UpdateResult& result);
  void whatIsNewVersionDiff(const UpdateDescriptor& descriptor);
  static double heightForStringDrawing(const QString& text, const QFont& font, double width);

  void updateClickHereAction();
  void closeWindow();
  void closeWindowAction() { closeWindow(); }
  // The close request: starts the fade-out, never closes at once.
  bool windowShouldClose();
  void animationDidStop();

  UpdateState state() const { return m_state; }
  QDialog* window() const;
  QWidget* checkProgressView() const;
  QWidget* noNetworkView() const;
  QWidget* noUpdateView() const;
  QWidget* haveUpdateView() const;
  QLabel* noNetworkHeadline() const;  // "No network connection." or "Could not check for updates."
  QLabel* titleLable() const;
  QLabel* versionLabel() const;
  QScrollArea* changeValueScrollView() const;
  QWidget* showVersionScrollView() const;
  QProgressBar* progressBar() const;
  QPushButton* updateClickHereButton() const;
  // The feature lines, top to bottom.
  std::vector<QLabel*> featureLines() const;
  // The fade's length (tests shorten it).
  void setFadeDurationForTesting(int ms);

 Q_SIGNALS:
  void stateChanged(twinsift::update::UpdateState state);
  void windowClosed();

 private:
  void showView(QWidget* view);

  std::unique_ptr<Ui::UpdateVersionXib> m_ui;
  std::unique_ptr<QDialog> aWindow;
  UpdateSources m_sources;
  std::unique_ptr<UpdateCheck> m_check;
  QPropertyAnimation* m_fade = nullptr;
  QLabel* titleLabel = nullptr;
  QWidget* titleBarView = nullptr;
  bool shuttingDown = false;
  bool m_loaded = false;
  bool m_haveResult = false;
  UpdateResult m_result;
  UpdateState m_state = UpdateState::Checking;
};

}  // namespace twinsift::update
