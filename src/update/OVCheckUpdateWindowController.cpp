// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/OVCheckUpdateWindowController.h"

#include <QCloseEvent>
#include <QDialog>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <functional>

#include "platform/Workspace.h"
#include "ui_UpdateVersionXib.h"
#include "widgets/Localized.h"
#include "widgets/PageLook.h"

namespace twinsift::update {
namespace {

using widgets::localized;
using widgets::localizedFormat;

// Builds and drives the update window. Construction creates the dialog and the fade animation; the
// first showWindow() loads the views and then either shows a result handed in or starts a check
// whose finished signal leads to showResult(). From there showView() picks the one visible view,
// and whatIsNewVersionDiff() fills the feature list. Both fades share m_fade: a close request
// reaches windowShouldClose(), which refuses it and fades out, and animationDidStop() then calls
// closeWindow() for the real close.
constexpr int kFadeMs = 250;

// The window: a close request from outside (the window manager, Escape)
// goes through the controller, which fades the window out first.
class UpdateWindow final : public QDialog {
 public:
  explicit UpdateWindow(std::function<bool()> shouldClose)
      : QDialog(nullptr, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
        m_shouldClose(std::move(shouldClose)) {}
  // One-way switch: once set, neither close path asks the controller again. closeWindow() needs
  // it, because its own close() would otherwise be refused while the window is still visible and
  // would start another fade.
  void allowClose() { m_allowed = true; }
  // QDialog's closeEvent() itself calls reject() on a visible dialog, so a permitted close passes
  // this test as well; m_allowed has to be honoured in both places.
  void reject() override {
    if (m_allowed || m_shouldClose()) QDialog::reject();
  }

 protected:
  void closeEvent(QCloseEvent* event) override {
    if (m_allowed || m_shouldClose()) {
      QDialog::closeEvent(event);
      return;
    }
    event->ignore();
  }

 private:
  std::function<bool()> m_shouldClose;
  bool m_allowed = false;
};

QString text(const std::string& s) { return QString::fromStdString(s); }

// "1:text", as a feature line shows.
QString lineText(const FeatureLine& line) {
  // Both arguments are passed as strings, so the number is turned into text first although its
  // placeholder is %d.
  return localizedFormat("%d:%@", {QString::number(line.number), text(line.text)});
}

// The width of a feature line, its least height and the least room kept
// for it.
constexpr double kLineWidth = 380;
constexpr int kMinLineHeight = 25, kMinLineRoom = 30, kMinListHeight = 99;

}  // namespace

// The order matters: setupUi() needs the dialog to build into, and awakeFromNib() needs it as the
// target of the fade. No check starts here; that waits for showWindow().
OVCheckUpdateWindowController::OVCheckUpdateWindowController(UpdateSources sources, QObject* parent)
    : QObject(parent), m_ui(std::make_unique<Ui::UpdateVersionXib>()), m_sources(std::move(sources)) {
  aWindow = std::make_unique<UpdateWindow>([this] { return windowShouldClose(); });
  m_ui->setupUi(aWindow.get());
  aWindow->setWindowTitle(localized("Twinsift"));
  awakeFromNib();
}

// m_haveResult makes windowDidLoad() show the stored result instead of starting a check.
OVCheckUpdateWindowController::OVCheckUpdateWindowController(const UpdateResult& result, UpdateSources sources,
                                                             QObject* parent)
    : OVCheckUpdateWindowController(std::move(sources), parent) {
  m_result = result;
  m_haveResult = true;
}

OVCheckUpdateWindowController::~OVCheckUpdateWindowController() {
  // Dropping the check first cancels a request still under way. The fade is a child object,
  // deleted only after the members and so after the window; stopping it here keeps it from running
  // on in between.
  m_check.reset();
  if (m_fade) m_fade->stop();
}

void OVCheckUpdateWindowController::awakeFromNib() {
  shuttingDown = false;
  m_fade = new QPropertyAnimation(aWindow.get(), "windowOpacity", this);
  m_fade->setDuration(kFadeMs);
  // finished comes only when a fade reaches its end, not when stop() cuts it short, so replacing a
  // fade-in by a fade-out does not trigger animationDidStop() early.
  connect(m_fade, &QPropertyAnimation::finished, this, &OVCheckUpdateWindowController::animationDidStop);
}

void OVCheckUpdateWindowController::setFadeDurationForTesting(int ms) { m_fade->setDuration(ms); }

// Meant to run once, which showWindow() ensures through m_loaded: each run would add a further set
// of button connections.
void OVCheckUpdateWindowController::windowDidLoad() {
  m_loaded = true;
  titleBarView = m_ui->titleBarView;
  if (!titleLabel) {
    titleLabel = new QLabel(localized("Twinsift"), titleBarView);
    titleLabel->setGeometry(80, 2, 300, 18);
    titleLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    titleLabel->setFont(widgets::pixelFont(14));
    titleLabel->setStyleSheet(widgets::mutedColorSheet());
  }
  m_ui->checkingText->setText(localized("Checking for updates…"));
  m_ui->checkingText->setFont(widgets::pixelFont(14));
  m_ui->checkingText->setStyleSheet(widgets::textColorSheet());
  for (QLabel* headline : {m_ui->noNetworkHeadline, m_ui->noUpdateHeadline, m_ui->titleLable}) {
    headline->setFont(widgets::pixelFont(16, true));
    headline->setStyleSheet(widgets::textColorSheet());
  }
  for (QLabel* sub : {m_ui->noNetworkText, m_ui->noUpdateText, m_ui->versionLabel}) {
    sub->setFont(widgets::pixelFont(13));
    sub->setStyleSheet(widgets::mutedColorSheet());
  }
  // The no-network view gets no texts here because showResult() chooses them by state.
  m_ui->noUpdateHeadline->setText(localized("Twinsift is up to date."));
  m_ui->noUpdateText->setText(localized("You have the newest version."));
  m_ui->versionLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  m_ui->noNetworkClose->setText(localized("OK"));
  m_ui->noUpdateClose->setText(localized("OK"));
  m_ui->laterButton->setText(localized("Later"));
  m_ui->updateClickHereButton->setText(localized("Download"));
  m_ui->updateClickHereButton->setDefault(true);
  // The download page opens only from an https:// address.
  const QUrl download(m_sources.downloadUrl);
  m_ui->updateClickHereButton->setVisible(download.isValid() && download.scheme() == QLatin1String("https"));

  for (QPushButton* b : {m_ui->noNetworkClose, m_ui->noUpdateClose, m_ui->laterButton})
    connect(b, &QPushButton::clicked, this, &OVCheckUpdateWindowController::closeWindowAction);
  connect(m_ui->updateClickHereButton, &QPushButton::clicked, this,
          &OVCheckUpdateWindowController::updateClickHereAction);

  // The checking view must come before the check: a check can fail inside getVersionChange()
  // itself, and showing this view afterwards would cover its result.
  showView(m_ui->checkProgressView);
  if (m_haveResult) showResult(m_result);
  else getVersionChange();
  m_ui->changeValueScrollView->verticalScrollBar()->setValue(0);
}

// On a window already visible this only centres and raises it again; the fade-in is left alone.
void OVCheckUpdateWindowController::showWindow() {
  if (!m_loaded) windowDidLoad();
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect frame = aWindow->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    aWindow->move(frame.topLeft());
  }
  // Qt applies a modality change only when the window is next shown, so this precedes show().
  aWindow->setWindowModality(Qt::ApplicationModal);
  if (!aWindow->isVisible()) {
    // Made transparent before show(), or the window would flash at full opacity before the fade
    // begins.
    aWindow->setWindowOpacity(0.0);
    aWindow->show();
    m_fade->stop();
    m_fade->setStartValue(0.0);
    m_fade->setEndValue(1.0);
    m_fade->start();
  }
  aWindow->raise();
  aWindow->activateWindow();
}

// Replacing m_check destroys an earlier check and its request. The connection is made before
// start() because a check with an unusable address finishes within that call.
void OVCheckUpdateWindowController::getVersionChange() {
  m_check = std::make_unique<UpdateCheck>(m_sources);
  connect(m_check.get(), &UpdateCheck::finished, this, &OVCheckUpdateWindowController::showResult);
  m_check->start();
}

// Hides the others before showing `view`, so two views are never visible together; null hides all
// four.
void OVCheckUpdateWindowController::showView(QWidget* view) {
  for (QWidget* v : {m_ui->checkProgressView, m_ui->noNetworkView, m_ui->noUpdateView, m_ui->haveUpdateView})
    if (v != view) v->hide();
  if (view) view->show();
}

void OVCheckUpdateWindowController::showResult(const UpdateResult& result) {
  // When called from windowDidLoad(), `result` is m_result itself and this assigns the member to
  // itself.
  m_result = result;
  m_haveResult = true;
  switch (result.state) {
    case UpdateState::Checking:
      showView(m_ui->checkProgressView);
      break;
    case UpdateState::NoNetwork:
    // Both failures share one view and differ only in headline and advice.
    case UpdateState::CouldNotCheck: {
      const bool offline = result.state == UpdateState::NoNetwork;
      m_ui->noNetworkHeadline->setText(
          localized(offline ? "No network connection." : "Could not check for updates."));
      m_ui->noNetworkText->setText(localized(offline ? "Connect to the internet and try again."
                                                     : "The update information could not be read. Try again later."));
      showView(m_ui->noNetworkView);
      break;
    }
    case UpdateState::UpToDate:
      showView(m_ui->noUpdateView);
      break;
    case UpdateState::UpdateAvailable:
      whatIsNewVersionDiff(result.descriptor);
      break;
  }
  if (result.state != UpdateState::Checking) m_ui->progressBar->setMaximum(1);  // stops the busy bar
  // The state is stored after the view has changed and before the signal, so a listener finds
  // state() and the views already up to date.
  m_state = result.state;
  Q_EMIT stateChanged(m_state);
}

double OVCheckUpdateWindowController::heightForStringDrawing(const QString& text, const QFont& font, double width) {
  const QFontMetricsF metrics(font);
  // The huge height leaves the text unbounded downwards, so only `width` forces wrapping and the
  // result is the full wrapped height.
  return metrics.boundingRect(QRectF(0, 0, width, 1e9), Qt::TextWordWrap, text).height();
}

void OVCheckUpdateWindowController::whatIsNewVersionDiff(const UpdateDescriptor& d) {
  showView(m_ui->haveUpdateView);
  const QString version = text(d.version);
  m_ui->versionLabel->setText(localizedFormat("New features of Version %@:", {version}));
  m_ui->titleLable->setText(localizedFormat("Twinsift %@ has been released.", {version}));

  QWidget* list = m_ui->showVersionScrollView;
  // Deleted at once rather than later, so that featureLines() never mixes labels of an earlier
  // descriptor with the new ones.
  for (QLabel* old : list->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) delete old;

  // Each line is measured in the font and at the width it is shown in, so
  // that a wrapped line is never cut off.
  const QFont font = widgets::pixelFont(13);
  // The room is summed with a minimum of 30 a line, while the labels below use at least 25. Five
  // one-row lines reserve 150 and fill 125; two reserve 60, which is raised to 99.
  double total = 0;
  for (const FeatureLine& line : d.lines)
    total += std::max<double>(kMinLineRoom, heightForStringDrawing(lineText(line), font, kLineWidth));
  const int height = static_cast<int>(std::ceil(std::max<double>(kMinListHeight, total)));
  list->setGeometry(0, 0, 430, height);

  int top = 0;
  for (const FeatureLine& line : d.lines) {
    const QString shown = lineText(line);
    // Rounded up because geometry is in whole pixels: a measured 40.2 gives 41, where cutting to
    // 40 could clip the last row.
    const int h = static_cast<int>(std::ceil(std::max<double>(kMinLineHeight, heightForStringDrawing(shown, font, kLineWidth))));
    auto* field = new QLabel(shown, list);
    field->setTextFormat(Qt::PlainText);
    field->setWordWrap(true);
    field->setFont(font);
    field->setStyleSheet(widgets::textColorSheet());
    field->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Escaped inside <qt> so that a tool tip never reads the text as markup.
    field->setToolTip(QStringLiteral("<qt>") + text(line.text).toHtmlEscaped() + QStringLiteral("</qt>"));
    field->setGeometry(0, top, static_cast<int>(kLineWidth), h);
    // A child added to a parent that is already visible stays hidden until shown explicitly.
    field->show();
    top += h;
  }
  m_ui->changeValueScrollView->verticalScrollBar()->setValue(0);  // the top of the list
}

// Repeats the address test of windowDidLoad() because this method can also be called without the
// button. The window stays open afterwards.
void OVCheckUpdateWindowController::updateClickHereAction() {
  const QUrl download(m_sources.downloadUrl);
  if (!download.isValid() || download.scheme() != QLatin1String("https")) return;
  platform::Workspace::openURL(download.toString().toStdString());
}

// The real close, used by the buttons and at the end of a fade-out. It drops a running check, so
// no result arrives after closing, and calls allowClose() before close() so that the dialog
// accepts it. Opacity is restored once the window is hidden, where the change cannot be seen.
void OVCheckUpdateWindowController::closeWindow() {
  m_fade->stop();
  m_check.reset();
  static_cast<UpdateWindow*>(aWindow.get())->allowClose();
  aWindow->close();
  aWindow->setWindowOpacity(1.0);
  Q_EMIT windowClosed();
}

// Returns true only for a hidden window, where there is nothing to fade. Otherwise the fade starts
// from the opacity reached so far: a request at 0.4 during the fade-in runs from 0.4 to 0 without
// a jump, over the full duration.
bool OVCheckUpdateWindowController::windowShouldClose() {
  if (!aWindow->isVisible()) return true;
  shuttingDown = true;
  m_fade->stop();
  m_fade->setStartValue(aWindow->windowOpacity());
  m_fade->setEndValue(0.0);
  m_fade->start();
  return false;
}

void OVCheckUpdateWindowController::animationDidStop() {
  // Both fades end here. A fade-in ends at 1.0 and does nothing; a fade-out sets exactly its end
  // value 0.0, so the comparison holds.
  if (aWindow->windowOpacity() == 0.0) closeWindow();
}

QDialog* OVCheckUpdateWindowController::window() const { return aWindow.get(); }
QWidget* OVCheckUpdateWindowController::checkProgressView() const { return m_ui->checkProgressView; }
QWidget* OVCheckUpdateWindowController::noNetworkView() const { return m_ui->noNetworkView; }
QWidget* OVCheckUpdateWindowController::noUpdateView() const { return m_ui->noUpdateView; }
QWidget* OVCheckUpdateWindowController::haveUpdateView() const { return m_ui->haveUpdateView; }
QLabel* OVCheckUpdateWindowController::noNetworkHeadline() const { return m_ui->noNetworkHeadline; }
QLabel* OVCheckUpdateWindowController::titleLable() const { return m_ui->titleLable; }
QLabel* OVCheckUpdateWindowController::versionLabel() const { return m_ui->versionLabel; }
QScrollArea* OVCheckUpdateWindowController::changeValueScrollView() const { return m_ui->changeValueScrollView; }
QWidget* OVCheckUpdateWindowController::showVersionScrollView() const { return m_ui->showVersionScrollView; }
QProgressBar* OVCheckUpdateWindowController::progressBar() const { return m_ui->progressBar; }
QPushButton* OVCheckUpdateWindowController::updateClickHereButton() const { return m_ui->updateClickHereButton; }

std::vector<QLabel*> OVCheckUpdateWindowController::featureLines() const {
  auto found = m_ui->showVersionScrollView->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
  std::vector<QLabel*> lines(found.begin(), found.end());
  // Labels are stacked with a height of at least 25, so their y positions differ and give the
  // display order.
  std::sort(lines.begin(), lines.end(), [](QLabel* a, QLabel* b) { return a->y() < b->y(); });
  return lines;
}

}  // namespace twinsift::update
