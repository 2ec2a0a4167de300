// SPDX-License-Identifier: GPL-3.0-or-later
// The About window: the name, the version of this build, a short
// introduction, the licence, and two link lines: the support mail (shown
// only when the build has an address) and the user guide (the maker's page
// when the build has one, else the guide that comes with it). It can be
// moved by dragging its background. runModal() shows it application-modal
// and returns when it is closed (closeWindow(), the Close button, Escape or
// the window's own close button).
//
// GUI thread only.
#pragma once

#include <QObject>
#include <memory>

class QDialog;

namespace Ui {
class TCPreferenceWindowController;
}

namespace twinsift::prefs {

class TCTextLine;

class TCPreferenceWindowController : public QObject {
  Q_OBJECT
 public:
  TCPreferenceWindowController();
  ~TCPreferenceWindowController() override;

  void windowDidLoad();
  void showWindow();
  int runModal();
  void closeWindow();

  QDialog* window() const { return m_window.get(); }
  TCTextLine* emilLine() const;
  TCTextLine* webLine() const;
  QString versionText() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::unique_ptr<QDialog> m_window;
  std::unique_ptr<Ui::TCPreferenceWindowController> m_ui;
};

}  // namespace twinsift::prefs
