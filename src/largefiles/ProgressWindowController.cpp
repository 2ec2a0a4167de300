// SPDX-License-Identifier: GPL-3.0-or-later
#include "largefiles/ProgressWindowController.h"

#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include "largefiles/OVProgressView.h"
#include "largefiles/ProgressWindowControllerDelegate.h"
#include "platform/PathText.h"
#include "ui_ProgressWindowController.h"
#include "widgets/Localized.h"
#include "widgets/PageLook.h"
#include "widgets/TextImageButton.h"

namespace twinsift::large {

// A frameless dialog that moves when its background is dragged, and that
// Escape does not close (the removal decides when it ends).
class ProgressWindowController::Window final : public QDialog {
 public:
  explicit Window(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {}

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    // When the window system takes over the move, m_dragging stays false and mouseMoveEvent does
    // nothing. The code below is the fallback where it declines.
    if (windowHandle() && windowHandle()->startSystemMove()) return;
    // Keeps the pointer's offset from the window's corner. Pressed at (130, 120) on a window at
    // (100, 100), the offset is (30, 20), so a pointer at (200, 200) puts the window at (170,
    // 180).
    m_grab = event->globalPosition().toPoint() - frameGeometry().topLeft();
    m_dragging = true;
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (m_dragging) move(event->globalPosition().toPoint() - m_grab);
  }
  void mouseReleaseEvent(QMouseEvent*) override { m_dragging = false; }
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Escape) return;
    QDialog::keyPressEvent(event);
  }
  // QDialog also routes a close request here and ignores it while the dialog is still visible, so
  // the empty body keeps the window up in that case too.
  void reject() override {}  // closes only through changeProgressValue

  // A frameless window gets no frame or shadow from the window manager, and
  // without a compositor no translucent shadow either: a graded edge, dark
  // outside and fading inwards, sets it off from the window below.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    for (int i = 0; i < kEdge; ++i) {
      // With kEdge at 4 the alpha runs 110, 83, 55, 28 from the outermost ring inwards.
      p.setPen(QColor(48, 44, 72, 110 - i * 110 / kEdge));
      p.drawRect(rect().adjusted(i, i, -1 - i, -1 - i));
    }
  }

 public:
  // Also the layout's margin in the controller's constructor, so that the child widgets do not
  // cover the painted edge.
  static constexpr int kEdge = 4;

 private:
  QPoint m_grab;
  bool m_dragging = false;
};

ProgressWindowController::ProgressWindowController(const QString& nibName, QWidget* parent)
    : QObject(nullptr), m_window(std::make_unique<Window>(parent)), m_ui(std::make_unique<Ui::ProgressWindowController>()) {
  Q_UNUSED(nibName);
  m_ui->setupUi(m_window.get());
  m_window->setWindowTitle(widgets::localized("Twinsift"));
  m_window->setWindowModality(Qt::ApplicationModal);
  m_window->layout()->setContentsMargins(Window::kEdge, Window::kEdge, Window::kEdge, Window::kEdge);

  m_ui->titleLabel->setFont(widgets::pixelFont(15, true));
  m_ui->titleLabel->setText(widgets::localized("Removing the selected items"));
  m_ui->titleLabel->setStyleSheet(widgets::textColorSheet());
  m_ui->pathLabel->setFont(widgets::pixelFont(12));
  m_ui->pathLabel->setStyleSheet(widgets::mutedColorSheet());

  // The bar goes where the interface file leaves room for it, full width.
  m_progressView = new OVProgressView(QRect(0, 0, 440, 6), m_ui->progressSlot);
  // The layout resizes the bar with its slot, so the 440 by 6 frame is only a starting size.
  auto* slotLayout = new QVBoxLayout(m_ui->progressSlot);
  slotLayout->setContentsMargins(0, 0, 0, 0);
  slotLayout->addWidget(m_progressView);
  m_progressView->changeProgressValue(0);

  auto* stop = m_ui->stopButton;
  stop->setImageFromFileNormalName("btn_sec", "btn_sec_press", "btn_sec_hover", "btn_sec_disable");
  stop->setButtonEnabled(true);
  stop->setTextWithName(widgets::localized("Stop"));
  connect(stop, &QAbstractButton::clicked, this, &ProgressWindowController::stopButtonAction);
}

// Defined here because the unique_ptr members can delete Window and the Ui class only where both
// types are complete.
ProgressWindowController::~ProgressWindowController() = default;

QDialog* ProgressWindowController::window() const { return m_window.get(); }
QLabel* ProgressWindowController::pathLabel() const { return m_ui->pathLabel; }
widgets::TextImageButton* ProgressWindowController::stopButton() const { return m_ui->stopButton; }

// Uses show(), not exec(), so it returns at once and the caller carries on while the modality set
// in the constructor blocks input to the other windows. Without a parent the position is left
// alone.
void ProgressWindowController::showModal() {
  if (QWidget* owner = m_window->parentWidget()) {
    const QRect area = owner->window()->geometry();
    m_window->move(area.center() - QPoint(m_window->width() / 2, m_window->height() / 2));
  }
  m_window->show();
  m_window->raise();
  m_window->activateWindow();
}

// Sets path and bar together. The label's text is shortened in the middle, which keeps the start
// of the path and the item's name, and the tooltip holds the whole path. The width used is at
// least 440, so a label not yet laid out does not cut the text too short.
void ProgressWindowController::changeProgressValue(int32_t value, const std::string& path) {
  const QString shown = platform::decodePath(path);
  m_ui->pathLabel->setToolTip(shown);
  m_ui->pathLabel->setText(
      m_ui->pathLabel->fontMetrics().elidedText(shown, Qt::ElideMiddle, std::max(m_ui->pathLabel->width(), 440)));
  m_progressView->changeProgressValue(static_cast<float>(value));
  if (value >= 100) {
    // Hides without destroying, so the widgets stay valid and showModal can bring the window up
    // again.
    m_window->hide();  // ends the modal state
  }
}

// Only passes the request on: the window stays up until changeProgressValue gets 100 or more.
// Without a delegate a click does nothing.
void ProgressWindowController::stopButtonAction() {
  if (m_delegate) m_delegate->stopRemove();
}

}  // namespace twinsift::large
