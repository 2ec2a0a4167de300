// SPDX-License-Identifier: GPL-3.0-or-later
#include "prefs/PreferenceViewController.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QSignalBlocker>
#include <QSlider>

#include "platform/NotificationCenter.h"
#include "platform/SystemLog.h"
#include "platform/UserDefaults.h"
#include "prefs/SegmentedControl.h"
#include "settings/DefaultsKeys.h"
#include "ui_DuplicatesPane.h"
#include "ui_PreferenceViewController.h"
#include "widgets/ExclusionListEditor.h"
#include "widgets/Localized.h"

namespace twinsift::prefs {

using platform::UserDefaults;
using widgets::localized;
using widgets::localizedFormat;
namespace keys = settings::keys;

namespace {

// Edits two settings panes, filling their controls from the settings store and writing each change
// back as it happens. Asking for either pane runs loadView(), which builds both in a fixed order:
// texts and combo box items, then stored values, then signal connections. After that a user's act
// goes from the control's signal to its change method, and from there through store() or an
// inherited setter; the clean targets and the status icon box also post a notification for other
// parts of the program. Combo boxes carry the stored value as item data, so their row order has no
// meaning in the store.
UserDefaults& defaults() {
  settings::PreferenceViewController::initialize();
  return UserDefaults::standardUserDefaults();
}

// Each call writes one key and synchronizes at once, so no change waits for the window to close.
void store(const char* key, const platform::DefaultsValue& value) {
  auto& d = defaults();
  d.setObject(key, value);
  d.synchronize();
}

// The match is on the item's data, not its row: with the units of fillUnits(), tag 2 selects "MB"
// in row 1.
void selectTag(QComboBox* box, long long tag) {
  const int at = box->findData(QVariant::fromValue(tag));
  box->setCurrentIndex(at);  // -1 when no item has that tag: the box then reads "Other"
}

// With no current item the data is invalid and this returns 0. The change methods run on
// activated(), which needs a chosen item, so they get a real tag.
long long selectedTag(const QComboBox* box) { return box->currentData().toLongLong(); }

// "SpaceAlarm" and "MemoryAlarm" are fractions (floats); the sliders show percent.
void showPercent(const QSlider* slider, QLabel* value) {
  value->setText(localizedFormat("%d %%", {QString::number(slider->value())}));
}

void setFraction(QSlider* slider, QLabel* value, const char* key) {
  // Without the blocker, setValue() would run the change handler once it is connected and write
  // the rounded percentage back over the stored fraction. The label is therefore updated directly
  // below.
  const QSignalBlocker block(slider);
  // The slider holds whole percents, so a stored 0.126 becomes 12.6 and shows as 13.
  slider->setValue(qRound(defaults().floatForKey(key) * 100.0f));
  showPercent(slider, value);
}

void storeFraction(const QSlider* slider, QLabel* value, const char* key) {
  // Dividing by 100.0 keeps the fraction, where whole-number division would turn 15 into 0. The
  // result is narrowed to float, the type setFraction() reads, before it is stored as a double.
  store(key, static_cast<double>(static_cast<float>(slider->value() / 100.0)));
  showPercent(slider, value);
}

}  // namespace

// No widgets are made here; they wait for the first call of view() or duplicatesView().
PreferenceViewController::PreferenceViewController(platform::AutostartEntry autostart, QObject* parent)
    : QObject(parent), m_autostart(std::move(autostart)) {
  initialize();
}

// A QPointer reads null once a window has deleted its pane, and a pane that has a parent is left
// to that parent, so neither is freed twice. The destructor stands here because the Ui types are
// only declared in the header.
PreferenceViewController::~PreferenceViewController() {
  // Panes no window took over go with the controller.
  if (m_view && !m_view->parent()) delete m_view;
  if (m_duplicatesView && !m_duplicatesView->parent()) delete m_duplicatesView;
}

QWidget* PreferenceViewController::view() {
  if (!m_view) loadView();
  return m_view;
}

// Loading for this pane also makes the other one, and the reverse; loadView() does nothing while
// m_view exists.
QWidget* PreferenceViewController::duplicatesView() {
  if (!m_duplicatesView) loadView();
  return m_duplicatesView;
}

// Unlike duplicatesView(), this does not load the panes: it returns null until something else has.
QFormLayout* PreferenceViewController::duplicatesForm() const { return m_dupUi ? m_dupUi->form : nullptr; }

// The tags 1 to 3 are what the unit keys store, so rows may be reordered but a tag must keep its
// unit. Clearing drops the current selection, which readSettings() then has to restore.
void PreferenceViewController::fillUnits(QComboBox* box) {
  box->clear();
  const std::pair<const char*, long long> units[] = {{"KB", 1}, {"MB", 2}, {"GB", 3}};
  for (const auto& [name, tag] : units) box->addItem(localized(name), QVariant::fromValue(tag));
}

void PreferenceViewController::loadView() {
  if (m_view) return;
  m_ui = std::make_unique<Ui::PreferenceViewController>();
  m_dupUi = std::make_unique<Ui::DuplicatesPane>();
  // Both panes start without a parent. The window that takes them becomes their owner; until then
  // they are the destructor's to free.
  m_view = new QWidget;
  m_ui->setupUi(m_view);
  m_duplicatesView = new QWidget;
  m_dupUi->setupUi(m_duplicatesView);
  // What removing a duplicate does (the confirmation starts on it), and the
  // folders and patterns the search leaves out.
  m_removalMode = new QComboBox(m_duplicatesView);
  m_removalMode->setObjectName(QStringLiteral("removalModeBox"));
  using removal::RemovalMode;
  const std::pair<const char*, RemovalMode> modes[] = {{"Delete permanently", RemovalMode::Delete},
                                                       {"Move to the Trash", RemovalMode::Trash},
                                                       {"Replace with hard links", RemovalMode::HardLink},
                                                       {"Replace with clones", RemovalMode::Clone}};
  // The enum's number travels as item data and is cast back in changeRemovalMode(), so the order
  // of this list is free.
  for (const auto& [name, mode] : modes) m_removalMode->addItem(localized(name), static_cast<int>(mode));
  m_removalMode->setToolTip(localized("REMOVAL_MODE_TIP"));
  m_dupUi->form->addRow(localized("When removing duplicates:"), m_removalMode);
  m_exclusions = new widgets::ExclusionListEditor(m_duplicatesView);
  m_exclusions->setObjectName(QStringLiteral("exclusionEditor"));
  m_dupUi->form->addRow(localized("Never search:"), m_exclusions);
  // The texts come first because setTexts() clears and refills combo boxes; a selection made by
  // readSettings() before it would be lost.
  setTexts();
  readSettings();
  // The box says "shown"; the store keeps "hidden".
  m_ui->showStatusBtn->setChecked(!getHiddenStatusItem());

  // Section titles in bold.
  for (QWidget* w : std::initializer_list<QWidget*>{m_ui->box1, m_ui->box2, m_ui->box3, m_ui->box4}) {
    QFont f = w->font();
    f.setBold(true);
    w->setFont(f);
    // The titles only: the controls inside keep the normal face.
    for (QWidget* child : w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      // A font set on a group box passes down to its children, so child->font() is bold by now.
      // Resetting the direct children is enough, as widgets deeper down inherit from them.
      QFont plain = child->font();
      plain.setBold(false);
      child->setFont(plain);
    }
  }
  // Connecting comes after the controls are filled, so showing the stored values does not run the
  // change methods.
  connectControls();
  m_exclusions->bindToSettings();
  // Applies the availability again, since a call made before the panes existed could only record
  // it.
  setStatusItemAvailable(m_statusItemAvailable);
}

// Before loading, the flag is only remembered. Afterwards the box is enabled or disabled and its
// tool tip set or emptied; its tick and the stored setting stay as they are.
void PreferenceViewController::setStatusItemAvailable(bool available) {
  m_statusItemAvailable = available;
  if (!m_ui) return;
  m_ui->showStatusBtn->setEnabled(available);
  m_ui->showStatusBtn->setToolTip(available ? QString() : localized("NO_STATUS_AREA"));
}

// Besides the wording, this fills the unit and interval boxes and numbers the segmented controls,
// so readSettings() depends on it having run.
void PreferenceViewController::setTexts() {
  m_view->setObjectName(QStringLiteral("preferences"));
  m_duplicatesView->setObjectName(QStringLiteral("duplicates_file"));
  const std::pair<QGroupBox*, const char*> boxes[] = {
      {m_ui->box1, "Fast Clean"}, {m_ui->box2, "Warnings"}, {m_ui->box3, "General"}, {m_ui->box4, "Updates"}};
  for (const auto& [box, key] : boxes) box->setTitle(localized(key));
  const std::pair<QLabel*, const char*> labels[] = {
      {m_ui->systemCachesLabel, "System caches:"},
      {m_ui->userCachesLabel, "User caches:"},
      {m_ui->systemLogsLabel, "System logs:"},
      {m_ui->userLogsLabel, "User logs:"},
      {m_ui->userTrashLabel, "Trash:"},
      {m_ui->userDownloadsLabel, "Downloads:"},
      {m_ui->spaceAlarmLabel, "Warn when free disk space is below:"},
      {m_ui->memoryAlarmLabel, "Warn when free memory is below:"},
      {m_ui->diskUsageLabel, "Disk usage limit:"},
      {m_ui->updateTimeLabel, "Check:"},
      {m_dupUi->sizeLimitLabel, "Only files larger than:"}};
  for (const auto& [label, key] : labels) label->setText(localized(key));
  const std::pair<QCheckBox*, const char*> boxesToTick[] = {
      {m_ui->showStatusBtn, "Show the status icon in the panel"},
      {m_ui->checkBoxBtn, "Start Twinsift at login"},
      {m_ui->autoCheckUpdates, "Check for updates automatically"},
      {m_dupUi->hideCheckBox, "Compare hidden files too"},
      {m_dupUi->sysCheckBox, "Search the system folders too (when the whole disk is scanned)"}};
  for (const auto& [box, key] : boxesToTick) box->setText(localized(key));
  const std::pair<SegmentedControl*, int> segments[] = {
      {m_ui->SystemCashSege, 1}, {m_ui->userCachSege, 2}, {m_ui->systenLogSege, 3},
      {m_ui->userLogSege, 4},    {m_ui->userTrashSege, 5}, {m_ui->userDownSege, 6}};
  for (const auto& [control, tag] : segments) {
    // Segment 0 must be Off and segment 1 On: readSettings() and changeTarget() both rely on those
    // positions.
    control->setLabels({localized("Off"), localized("On")});
    // changeTarget() posts this tag, which tells observers of "changeCheckBox" which target
    // changed.
    control->setTag(tag);
  }
  m_ui->updateTime->clear();
  // Each interval is in seconds: a week is 7 x 86400 = 604800, and a month counts as 30 days,
  // 2592000.
  const std::pair<const char*, long long> intervals[] = {{"Daily", 86400}, {"Weekly", 604800}, {"Monthly", 2592000}};
  for (const auto& [name, seconds] : intervals) m_ui->updateTime->addItem(localized(name), QVariant::fromValue(seconds));
  m_ui->updateTime->setPlaceholderText(localized("Other"));  // an interval set by other means
  fillUnits(m_ui->diskUsageUnit);
  fillUnits(m_dupUi->sizeInfo);
}

// Setting Qt's check boxes, combo boxes and text fields from code does not emit the signals
// connected for them, and the sliders are blocked in setFraction(). The one value this may write
// is "LoginCheck", at the end.
void PreferenceViewController::readSettings() {
  UserDefaults& d = defaults();
  setFraction(m_ui->alarmSlider, m_ui->alarmValue, keys::kSpaceAlarm);
  setFraction(m_ui->memorySlider, m_ui->memoryValue, keys::kMemoryAlarm);
  // The number and its unit are separate settings and the number is shown unscaled: 500 with tag 2
  // appears as "500" beside "MB".
  m_dupUi->infoSizeTextFiled->setText(QString::number(d.integerForKey(keys::kDuplicationLimit)));
  selectTag(m_dupUi->sizeInfo, d.integerForKey(keys::kDuplicatesUnit));
  m_ui->diskUsageLimit->setText(QString::number(d.integerForKey(keys::kDiskUsageLimit)));
  selectTag(m_ui->diskUsageUnit, d.integerForKey(keys::kDiskUsageUnit));
  m_ui->autoCheckUpdates->setChecked(d.integerForKey(keys::kEnableAutomaticChecks) != 0);
  // Nothing stored (or nonsense) checks daily.
  const long long interval = d.integerForKey(keys::kScheduledCheckInterval);
  // A stored 0 or -5 selects the default interval, while a positive value missing from the list,
  // such as 3600, selects no row and leaves the placeholder showing.
  selectTag(m_ui->updateTime, interval > 0 ? interval : keys::kDefaultScheduledCheckInterval);
  m_dupUi->hideCheckBox->setChecked(d.boolForKey(keys::kHidenDuplication));
  m_dupUi->sysCheckBox->setChecked(d.boolForKey(keys::kSystemDuplication));
  m_removalMode->setCurrentIndex(m_removalMode->findData(static_cast<int>(getRemovalMode())));

  // Each getter must belong to the same target as the setter that the control's change method
  // uses, or a click would be saved under one setting and shown from another.
  const std::pair<SegmentedControl*, std::optional<Value> (*)()> segments[] = {
      {m_ui->SystemCashSege, &getSystemCashesClicked}, {m_ui->userCachSege, &getUserCashesClicked},
      {m_ui->systenLogSege, &getSystemLogsClickedClicked}, {m_ui->userLogSege, &getUserLogsClicked},
      {m_ui->userTrashSege, &getUserTrashClicked},      {m_ui->userDownSege, &getUserDownLoadsFoldeClicked}};
  for (const auto& [control, getter] : segments) {
    const std::optional<Value> v = getter();
    // A target with nothing stored shows Off, the same as a stored false.
    control->setSelectedSegment(v && UserDefaults::toBool(*v) ? 1 : 0);
  }

  // Whether the session really starts Twinsift; "LoginCheck" follows it.
  const bool login = platform::AutostartEntry::isEnabled();
  m_ui->checkBoxBtn->setChecked(login);
  // Both sides are compared as booleans and the key is written only when they differ: with 1
  // stored but no autostart entry, login is false and "0" is written.
  if ((d.integerForKey(keys::kLoginCheck) != 0) != login) writeFileOfLaunchAppWhenLogin(login ? "1" : "0");
}

// To be called once for a set of controls, as loadView() does; connecting again would run each
// handler twice per signal. Most signals used here report acts of the user, but the sliders'
// valueChanged() also fires for changes made in code.
void PreferenceViewController::connectControls() {
  using P = PreferenceViewController;
  const std::pair<SegmentedControl*, void (P::*)()> segments[] = {
      {m_ui->SystemCashSege, &P::changeSysCachesState}, {m_ui->userCachSege, &P::changeUserCaches},
      {m_ui->systenLogSege, &P::changeSystemLogs},      {m_ui->userLogSege, &P::changeUserLogs},
      {m_ui->userTrashSege, &P::changeUserTrash},       {m_ui->userDownSege, &P::changeUserDownloads}};
  for (const auto& [control, action] : segments) connect(control, &SegmentedControl::clicked, this, action);
  connect(m_ui->alarmSlider, &QSlider::valueChanged, this, &P::changeArlarmSliderValue);
  connect(m_ui->memorySlider, &QSlider::valueChanged, this, &P::changeMemorySliderVaule);
  // Both fields share one handler, so the lambda passes along which of them was edited.
  for (QLineEdit* field : {m_dupUi->infoSizeTextFiled, m_ui->diskUsageLimit})
    connect(field, &QLineEdit::textEdited, this, [this, field] { controlTextDidChange(field); });
  connect(m_dupUi->sizeInfo, &QComboBox::activated, this, &P::changeLimitUnit);
  connect(m_ui->diskUsageUnit, &QComboBox::activated, this, &P::changeDiskUsageUnit);
  connect(m_dupUi->sysCheckBox, &QCheckBox::clicked, this, &P::changeSysDuplicates);
  connect(m_dupUi->hideCheckBox, &QCheckBox::clicked, this, &P::changeHiddenDuplicates);
  connect(m_removalMode, &QComboBox::activated, this, &P::changeRemovalMode);
  connect(m_ui->autoCheckUpdates, &QCheckBox::clicked, this, &P::changeAutoUpdate);
  connect(m_ui->updateTime, &QComboBox::activated, this, &P::changeCheckInterval);
  connect(m_ui->showStatusBtn, &QCheckBox::clicked, this, &P::changeShowStatusBtnClick);
  connect(m_ui->checkBoxBtn, &QCheckBox::clicked, this, &P::loginButtonAction);
}

void PreferenceViewController::controlTextDidChange(QLineEdit* field) {
  QString text = field->text().toUpper();
  // Five or more characters are cut to the first four: typing 12345 leaves 1234, and 1234 is also
  // the value stored.
  if (text.size() >= 5) text.truncate(4);
  // The text is replaced only when it differs, because setText() moves the cursor to the end. It
  // does not emit textEdited(), so this method is not entered again.
  if (text != field->text()) field->setText(text);
  const long long v = UserDefaults::toInteger(text.toStdString());
  // The dynamic property decides which key is written. A field without it gives 0, matches neither
  // tag and stores no number.
  const int tag = field->property("tag").toInt();
  if (tag == 1024) defaults().setInteger(keys::kDuplicationLimit, v);
  else if (tag == 2048) defaults().setInteger(keys::kDiskUsageLimit, v);
  defaults().synchronize();
}

// The control shows the segment clicked; that segment is what is stored,
// whichever was shown before, so a click on the selected one changes nothing.
void PreferenceViewController::changeTarget(SegmentedControl* control, void (*setter)(const Value&)) {
  // Anything other than segment 1 counts as Off, including no selection.
  const long long selected = control->selectedSegment() == 1 ? 1 : 0;
  // The setting is changed before the notification goes out, so an observer that reads it back
  // finds the new value.
  setter(selected);
  platform::NotificationCenter::defaultCenter().post(
      "changeCheckBox", {}, platform::UserInfo{{"tag", control->tag()}, {"flag", selected == 1}});
}

// This and the five methods below differ only in the control and setter they pair; the tag that is
// posted comes from the control itself.
void PreferenceViewController::changeSysCachesState() { changeTarget(m_ui->SystemCashSege, &setSystemCashesClicked); }
void PreferenceViewController::changeUserCaches() { changeTarget(m_ui->userCachSege, &setUserCashesClicked); }
void PreferenceViewController::changeSystemLogs() { changeTarget(m_ui->systenLogSege, &setSystemLogsClicked); }
void PreferenceViewController::changeUserLogs() { changeTarget(m_ui->userLogSege, &setUserLogsClicked); }
void PreferenceViewController::changeUserTrash() { changeTarget(m_ui->userTrashSege, &setUserTrashClicked); }
void PreferenceViewController::changeUserDownloads() {
  changeTarget(m_ui->userDownSege, &setUserDownLoadsFolderClicked);
}

// Runs for each change of the slider's value, so the percentage beside it and the stored fraction
// keep step with the handle.
void PreferenceViewController::changeArlarmSliderValue() {
  storeFraction(m_ui->alarmSlider, m_ui->alarmValue, keys::kSpaceAlarm);
}

void PreferenceViewController::changeMemorySliderVaule() {
  storeFraction(m_ui->memorySlider, m_ui->memoryValue, keys::kMemoryAlarm);
}

// Reverses the cast made when loadView() filled the box, turning the item's number back into the
// enum.
void PreferenceViewController::changeRemovalMode() {
  setRemovalMode(static_cast<removal::RemovalMode>(m_removalMode->currentData().toInt()));
}

// Only the unit is stored. The number beside it is not converted, so 500 stays 500 when MB is
// changed to GB, and the limit itself grows.
void PreferenceViewController::changeLimitUnit() { store(keys::kDuplicatesUnit, selectedTag(m_dupUi->sizeInfo)); }
void PreferenceViewController::changeDiskUsageUnit() { store(keys::kDiskUsageUnit, selectedTag(m_ui->diskUsageUnit)); }
// clicked() arrives after the box has changed, so isChecked() is already the new state; the other
// plain check boxes rely on this too.
void PreferenceViewController::changeSysDuplicates() { store(keys::kSystemDuplication, m_dupUi->sysCheckBox->isChecked()); }
void PreferenceViewController::changeHiddenDuplicates() {
  store(keys::kHidenDuplication, m_dupUi->hideCheckBox->isChecked());
}
void PreferenceViewController::changeAutoUpdate() { store(keys::kEnableAutomaticChecks, m_ui->autoCheckUpdates->isChecked()); }
// The item's data is the interval in seconds, so choosing "Weekly" stores 604800.
void PreferenceViewController::changeCheckInterval() {
  store(keys::kScheduledCheckInterval, selectedTag(m_ui->updateTime));
}

void PreferenceViewController::changeShowStatusBtnClick() {
  // The new state is the opposite of the stored flag, not a reading of the box. If the icon is
  // shown, hidden becomes true, the box is cleared, and true is stored and then posted.
  const bool hidden = !getHiddenStatusItem();
  platform::NSLog("ischose:%d", hidden ? 1 : 0);
  // Brings the box in line with the flag, in case the two had differed before the click.
  // setChecked() does not emit clicked(), so the method does not run again.
  m_ui->showStatusBtn->setChecked(!hidden);
  setHiddenStatusItem(hidden);
  platform::NotificationCenter::defaultCenter().post("setStatusBarHidden", hidden);
}

// The wish is stored and tried, then the real state is read back and has the last word. If ticking
// the box fails and no entry exists, "1" is stored first, then the box is cleared, "0" replaces it
// and the alert gives the reason.
void PreferenceViewController::loginButtonAction() {
  const bool wanted = m_ui->checkBoxBtn->isChecked();
  writeFileOfLaunchAppWhenLogin(wanted ? "1" : "0");
  std::string reason;
  const bool ok = m_autostart.setEnabled(wanted, &reason);
  if (!ok) platform::NSLog("Registry login item failed!!!");
  // The box and "LoginCheck" say what the session will do, whatever happened.
  const bool actual = platform::AutostartEntry::isEnabled();
  m_ui->checkBoxBtn->setChecked(actual);
  writeFileOfLaunchAppWhenLogin(actual ? "1" : "0");
  // The alert comes last, when the box and the store already agree with the session.
  if (!ok) showLoginAlert(reason);
}

// Takes the flag as text, "1" or "0", but stores it as an integer, which is how readSettings()
// compares it.
void PreferenceViewController::writeFileOfLaunchAppWhenLogin(const std::string& value) {
  store(keys::kLoginCheck, UserDefaults::toInteger(value));
}

void PreferenceViewController::showLoginAlert(const std::string& reason) {
  // One alert at a time: closing the earlier one also deletes it, through WA_DeleteOnClose, and
  // the QPointer then clears itself.
  if (m_loginAlert) m_loginAlert->close();
  // The window holding the pane becomes the parent, so the alert is modal to that window and goes
  // with it; without a loaded pane it has no parent.
  auto* alert = new QMessageBox(QMessageBox::Warning, localized("Twinsift"),
                                localized("Twinsift could not change whether it starts at login."), QMessageBox::Ok,
                                m_view ? m_view->window() : nullptr);
  alert->setInformativeText(QString::fromStdString(reason));
  alert->setAttribute(Qt::WA_DeleteOnClose);
  alert->setWindowModality(Qt::WindowModal);
  m_loginAlert = alert;
  // open() returns at once and runs no event loop of its own, so loginButtonAction() finishes
  // while the alert is still showing.
  alert->open();
}

// These accessors read through m_ui or m_dupUi without loading anything, so view() or
// duplicatesView() must have been called first.
SegmentedControl* PreferenceViewController::SystemCashSege() const { return m_ui->SystemCashSege; }
SegmentedControl* PreferenceViewController::userCachSege() const { return m_ui->userCachSege; }
SegmentedControl* PreferenceViewController::systenLogSege() const { return m_ui->systenLogSege; }
SegmentedControl* PreferenceViewController::userLogSege() const { return m_ui->userLogSege; }
SegmentedControl* PreferenceViewController::userTrashSege() const { return m_ui->userTrashSege; }
SegmentedControl* PreferenceViewController::userDownSege() const { return m_ui->userDownSege; }
QSlider* PreferenceViewController::alarmSlider() const { return m_ui->alarmSlider; }
QSlider* PreferenceViewController::memorySlider() const { return m_ui->memorySlider; }
QLineEdit* PreferenceViewController::infoSizeTextFiled() const { return m_dupUi->infoSizeTextFiled; }
QComboBox* PreferenceViewController::sizeInfo() const { return m_dupUi->sizeInfo; }
QWidget* PreferenceViewController::mainView() const { return m_ui->mainView; }
QCheckBox* PreferenceViewController::checkBoxBtn() const { return m_ui->checkBoxBtn; }
QCheckBox* PreferenceViewController::showStatusBtn() const { return m_ui->showStatusBtn; }
QGroupBox* PreferenceViewController::box1() const { return m_ui->box1; }
QGroupBox* PreferenceViewController::box2() const { return m_ui->box2; }
QGroupBox* PreferenceViewController::box3() const { return m_ui->box3; }
QGroupBox* PreferenceViewController::box4() const { return m_ui->box4; }
QCheckBox* PreferenceViewController::hideCheckBox() const { return m_dupUi->hideCheckBox; }
QCheckBox* PreferenceViewController::sysCheckBox() const { return m_dupUi->sysCheckBox; }
QCheckBox* PreferenceViewController::autoCheckUpdates() const { return m_ui->autoCheckUpdates; }
QComboBox* PreferenceViewController::updateTime() const { return m_ui->updateTime; }
QLineEdit* PreferenceViewController::diskUsageLimit() const { return m_ui->diskUsageLimit; }
QComboBox* PreferenceViewController::diskUsageUnit() const { return m_ui->diskUsageUnit; }
// This and exclusionEditor() return controls made in loadView() rather than by the .ui forms;
// before loading they give null.
QComboBox* PreferenceViewController::removalModeBox() const { return m_removalMode; }
widgets::ExclusionListEditor* PreferenceViewController::exclusionEditor() const { return m_exclusions; }

}  // namespace twinsift::prefs
