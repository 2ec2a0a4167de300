// SPDX-License-Identifier: GPL-3.0-or-later
#include "prefs/TCPreferenceWindowController.h"

#include <QApplication>
#include <QDialog>
#include <QIcon>
#include <QMouseEvent>
#include <QPushButton>
#include <QUrl>
#include <QWindow>

#include "BuildConfig.h"
#include "app/UserGuide.h"
#include "prefs/TCTextLine.h"
#include "ui_TCPreferenceWindowController.h"
#include "widgets/Images.h"
#include "widgets/Localized.h"

namespace twinsift::prefs {

using widgets::localized;
using widgets::localizedFormat;

namespace {

// The application's icon from the theme, else the window icon the
// application set, else the logo drawn into the program.
QIcon applicationIcon() {
  QIcon fallback = QApplication::windowIcon();
  // An icon can be non-null and still offer no sizes, so both are tested before falling back to
  // the logo.
  if (fallback.isNull() || fallback.availableSizes().isEmpty()) fallback = widgets::Images::icon(QStringLiteral("logo"));
  return QIcon::fromTheme(QStringLiteral("org.twinsift.Twinsift"), fallback);
}

// Scales relative to the widget's own font: 10 points at 1.6 become 16, while 1.0 changes the
// weight alone.
void setBoldSize(QWidget* w, double scale) {
  QFont f = w->font();
  f.setBold(true);
  f.setPointSizeF(f.pointSizeF() * scale);
  w->setFont(f);
}

}  // namespace

// setupUi() has to come first, since windowDidLoad() fills the widgets it creates.
TCPreferenceWindowController::TCPreferenceWindowController()
    : m_window(std::make_unique<QDialog>()), m_ui(std::make_unique<Ui::TCPreferenceWindowController>()) {
  m_ui->setupUi(m_window.get());
  windowDidLoad();
}

// Defined here because deleting through unique_ptr needs the complete types, and the header only
// forward-declares them.
TCPreferenceWindowController::~TCPreferenceWindowController() = default;

void TCPreferenceWindowController::windowDidLoad() {
  QDialog* w = m_window.get();
  w->setObjectName(QStringLiteral("AboutWindow"));
  w->setWindowTitle(localized("About Twinsift"));
  // Moved by dragging its background.
  w->installEventFilter(this);
  m_ui->titleBarView->installEventFilter(this);
  m_ui->titleLabel->setText(localized("About Twinsift"));
  setBoldSize(m_ui->titleLabel, 1.0);

  const int side = 64;
  // The pixmap is made for the screen's scale: at a ratio of 2 it can hold 128 by 128 pixels and
  // still cover 64 by 64 in the layout.
  m_ui->iconView->setPixmap(applicationIcon().pixmap(QSize(side, side), w->devicePixelRatioF()));
  m_ui->iconView->setFixedSize(side, side);
  m_ui->name->setText(localized("Twinsift"));
  setBoldSize(m_ui->name, 1.6);
  m_ui->verson->setText(versionText());
  m_ui->Introduction->setText(localized("ABOUT_INTRODUCTION"));
  m_ui->legalNotice->setText(localized("ABOUT_LEGAL_NOTICE"));
  m_ui->legalNotice->setForegroundRole(QPalette::PlaceholderText);
  m_ui->Introduction->setMinimumWidth(360);

  // The first character is read, so the address may be empty but not null.
  if (*build::kSupportMail) {
    QUrl mail;
    mail.setScheme(QStringLiteral("mailto"));
    mail.setPath(QString::fromUtf8(build::kSupportMail));
    // Going through QUrl percent-encodes what a URL cannot hold as it is, while the label shows
    // the address unencoded.
    m_ui->emilLine->setOpenURL(mail.toString(QUrl::FullyEncoded).toStdString());
    m_ui->emilLine->setText(localizedFormat("Mail: %@", {QString::fromUtf8(build::kSupportMail)}));
  } else {
    m_ui->emilLine->hide();
  }
  m_ui->webLine->setOpenURL(app::userGuideURL());
  m_ui->webLine->setText(localized("User Guide"));
  for (TCTextLine* line : {m_ui->emilLine, m_ui->webLine}) {
    line->setForegroundRole(QPalette::Link);
    QFont f = line->font();
    f.setUnderline(true);
    line->setFont(f);
  }

  m_ui->closeButton->setText(localized("Close"));
  m_ui->closeButton->setDefault(true);
  connect(m_ui->closeButton, &QPushButton::clicked, this, &TCPreferenceWindowController::closeWindow);
  // Comes last because sizeHint() depends on the texts, fonts and hidden line set above, and the
  // size is fixed from then on.
  w->setFixedSize(w->sizeHint());
}

QString TCPreferenceWindowController::versionText() const {
  return localizedFormat("Version %@", {QString::fromUtf8(build::kVersion)});
}

TCTextLine* TCPreferenceWindowController::emilLine() const { return m_ui->emilLine; }
TCTextLine* TCPreferenceWindowController::webLine() const { return m_ui->webLine; }

void TCPreferenceWindowController::showWindow() {
  m_window->show();
  m_window->raise();
  m_window->activateWindow();
}

int TCPreferenceWindowController::runModal() {
  // A window already shown becomes modal only when shown again.
  if (m_window->isVisible() && m_window->windowModality() != Qt::ApplicationModal) m_window->hide();
  m_window->setWindowModality(Qt::ApplicationModal);
  // Runs a nested event loop until the dialog is finished. closeWindow() makes it return
  // QDialog::Accepted, Escape gives QDialog::Rejected.
  return m_window->exec();
}

void TCPreferenceWindowController::closeWindow() { m_window->done(QDialog::Accepted); }

// Sees the presses on the dialog and its title bar. A press on a link line does not start a move,
// because TCTextLine accepts it and it goes no further up to the dialog.
bool TCPreferenceWindowController::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    // The handle is null until the native window exists, and startSystemMove() returns false where
    // the platform cannot do it. In both cases the press is handled as usual.
    if (QWindow* handle = m_window->windowHandle()) {
      if (handle->startSystemMove()) return true;
    }
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace twinsift::prefs
