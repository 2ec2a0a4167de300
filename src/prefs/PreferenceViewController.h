// SPDX-License-Identifier: GPL-3.0-or-later
// The preferences pane ("preferences") and the duplicate finder's settings
// pane ("duplicates_file"), both edited by this controller. The controls
// come from PreferenceViewController.ui and DuplicatesPane.ui, are filled
// from the settings store when the views load and write every change back
// at once (and synchronize). The class-side accessors are those of
// settings::PreferenceViewController.
//
//   clean targets      six Off/On controls, tags 1-6, store the segment shown
//                      and post "changeCheckBox" {"tag", "flag"}
//   warnings           "SpaceAlarm", "MemoryAlarm" (fractions, 0-100 %)
//   size fields        four characters, upper-cased; the integer value goes to
//                      "TWDuplicationLimit" (tag 1024) / "TWDiskUsageLimit" (2048)
//   status item        the box shows "shown"; "TWShowStatusItem" stores "hidden";
//                      a click posts "setStatusBarHidden" with the new hidden flag
//   start at login     the box shows whether the autostart entry exists;
//                      "LoginCheck" follows it, also when writing it failed
//   updates            "SUEnableAutomaticChecks", "SUScheduledCheckInterval"
//                      (the interval's tag is its length in seconds; nothing
//                      stored shows daily, as the update check reads it)
//
// The views are read when they load; changes made elsewhere later are not
// shown. GUI thread only.
#pragma once

#include <QObject>
#include <QMessageBox>
#include <QPointer>
#include <memory>
#include <string>

#include "platform/AutostartEntry.h"
#include "settings/PreferenceViewController.h"

class QCheckBox;
class QComboBox;
class QFormLayout;
class QGroupBox;
class QLabel;
class QLineEdit;

class QSlider;
class QWidget;

namespace Ui {
class PreferenceViewController;
class DuplicatesPane;
}  // namespace Ui

namespace twinsift::widgets {
class ExclusionListEditor;
}

namespace twinsift::prefs {

class SegmentedControl;

class PreferenceViewController : public QObject, public settings::PreferenceViewController {
  Q_OBJECT
 public:
  // `autostart`: the entry the login box writes (tests give a program path).
  explicit PreferenceViewController(platform::AutostartEntry autostart = platform::AutostartEntry(),
                                    QObject* parent = nullptr);
  ~PreferenceViewController() override;

  // The panes, loaded on first use (loadView()); owned by the caller that
  // puts them in a window, else freed with the controller.
  QWidget* view();
  QWidget* duplicatesView();
  // The Duplicates pane's form: further duplicate settings go in as rows.
  QFormLayout* duplicatesForm() const;

  void loadView();
  void readSettings();
  void controlTextDidChange(QLineEdit* field);

  void changeSysCachesState();
  void changeUserCaches();
  void changeSystemLogs();
  void changeUserLogs();
  void changeUserTrash();
  void changeUserDownloads();
  void changeArlarmSliderValue();
  void changeMemorySliderVaule();
  void changeLimitUnit();
  void changeDiskUsageUnit();
  void changeSysDuplicates();
  void changeHiddenDuplicates();
  void changeAutoUpdate();
  void changeCheckInterval();
  void changeShowStatusBtnClick();
  void loginButtonAction();
  void writeFileOfLaunchAppWhenLogin(const std::string& value);

  // Outlets.
  SegmentedControl* SystemCashSege() const;
  SegmentedControl* userCachSege() const;
  SegmentedControl* systenLogSege() const;
  SegmentedControl* userLogSege() const;
  SegmentedControl* userTrashSege() const;
  SegmentedControl* userDownSege() const;
  QSlider* alarmSlider() const;
  QSlider* memorySlider() const;
  QLineEdit* infoSizeTextFiled() const;
  QComboBox* sizeInfo() const;
  QWidget* mainView() const;
  QCheckBox* checkBoxBtn() const;  // start at login
  QCheckBox* showStatusBtn() const;
  QGroupBox* box1() const;
  QGroupBox* box2() const;
  QGroupBox* box3() const;
  QGroupBox* box4() const;
  QCheckBox* hideCheckBox() const;
  QCheckBox* sysCheckBox() const;
  QCheckBox* autoCheckUpdates() const;
  QComboBox* updateTime() const;
  QLineEdit* diskUsageLimit() const;
  QComboBox* diskUsageUnit() const;
  // The Duplicates pane's rows beyond the size limit: what removing a
  // duplicate does ("TWRemovalMode"), and what the search never enters.
  QComboBox* removalModeBox() const;
  widgets::ExclusionListEditor* exclusionEditor() const;
  void changeRemovalMode();

  // Without a tray in the session the status-icon box can change nothing:
  // it is then disabled, and says why.
  void setStatusItemAvailable(bool available);

  // The alert of a failed start-at-login change, while it is open.
  QMessageBox* loginAlert() const { return m_loginAlert; }

 private:
  void setTexts();
  void connectControls();
  void changeTarget(SegmentedControl* control, void (*setter)(const Value&));
  void showLoginAlert(const std::string& reason);
  static void fillUnits(QComboBox* box);

  std::unique_ptr<Ui::PreferenceViewController> m_ui;
  std::unique_ptr<Ui::DuplicatesPane> m_dupUi;
  QComboBox* m_removalMode = nullptr;
  widgets::ExclusionListEditor* m_exclusions = nullptr;
  QPointer<QWidget> m_view, m_duplicatesView;
  platform::AutostartEntry m_autostart;
  QPointer<QMessageBox> m_loginAlert;
  bool m_statusItemAvailable = true;
};

}  // namespace twinsift::prefs
