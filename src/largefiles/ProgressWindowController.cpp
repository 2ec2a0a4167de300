// SPDX-License-Identifier: GPL-3.0-or-later
#include "largefiles/ProgressWindowController.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWindow>

#include "largefiles/OVProgressView.h"
#include "largefiles/ProgressWindowControllerDelegate.h"
#include "ui_ProgressWindowController.h"

namespace twinsift::large {

ProgressWindowController::ProgressWindowController(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_ui(std::make_unique<Ui::ProgressWindowController>()) {
  m_ui->setupUi(this);
  setWindowModality(Qt::ApplicationModal);
  m_progressView = new OVProgressView(QRect(20, 100, width() - 40, 3), this);
  m_progressView->changeProgressValue(0);
  connect(m_ui->stopButton, &QAbstractButton::clicked, this, &ProgressWindowController::stopButtonAction);
}

ProgressWindowController::~ProgressWindowController() = default;

QString ProgressWindowController::pathText() const { return m_ui->pathLabel->text(); }

QAbstractButton* ProgressWindowController::stopButton() const { return m_ui->stopButton; }

void ProgressWindowController::changeProgressValue(int32_t value, const QString& path) {
  m_ui->pathLabel->setText(m_ui->pathLabel->fontMetrics().elidedText(path, Qt::ElideMiddle, m_ui->pathLabel->width()));
  m_ui->pathLabel->setToolTip(path);
  m_progressView->changeProgressValue(static_cast<float>(value));
  if (value >= 100) done(QDialog::Accepted);
}

void ProgressWindowController::stopButtonAction() {
  m_ui->stopButton->setEnabled(false);
  if (m_delegate) m_delegate->stopRemove();
}

void ProgressWindowController::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && windowHandle()) windowHandle()->startSystemMove();
  QDialog::mousePressEvent(event);
}

void ProgressWindowController::keyPressEvent(QKeyEvent* event) {
  // Escape asks for a stop; the window closes when the controller reports 100.
  if (event->key() == Qt::Key_Escape) {
    stopButtonAction();
    return;
  }
  QDialog::keyPressEvent(event);
}

}  // namespace twinsift::large
