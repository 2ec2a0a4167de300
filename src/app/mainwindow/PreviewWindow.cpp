// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/mainwindow/PreviewWindow.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMimeDatabase>
#include <QMovie>
#include <QPdfDocument>
#include <QPdfView>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QShortcut>
#include <QStackedWidget>
#include <QStringDecoder>
#include <QVBoxLayout>

#include "platform/PathText.h"
#include "platform/WorkspaceIcons.h"
#include "util/UtilityFunction.h"
#include "widgets/Localized.h"

namespace twinsift::app {

using widgets::localized;

namespace {
// Keeps one preview window for the whole application and shows a file on whichever of four stacked
// pages suits it: picture, text, PDF or a plain description. Opening a path clears the previous
// movie and PDF, picks a loader by MIME type, and falls back to the description when that loader
// returns false or none applies. Each loader that succeeds also selects its page and records the
// kind. Closing the preview only hides it, so the window and its pages are reused.
QPointer<PreviewWindow> g_shared;
}

PreviewWindow& PreviewWindow::shared() {
  // The QPointer turns null if the window is ever destroyed, so the next call builds a fresh one
  // instead of returning a dangling reference.
  if (!g_shared) g_shared = new PreviewWindow();
  return *g_shared;
}

bool PreviewWindow::sharedIsVisible() { return g_shared && g_shared->isVisible(); }

void PreviewWindow::closeShared() {
  if (g_shared) g_shared->hide();
}

PreviewWindow::PreviewWindow() : QWidget(nullptr, Qt::Window) {
  // Qt leaves this window out when it decides whether the last window has closed, so dismissing a
  // preview does not quit the application.
  setAttribute(Qt::WA_QuitOnClose, false);
  setWindowTitle(localized("Preview"));
  resize(720, 520);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  m_stack = new QStackedWidget(this);
  layout->addWidget(m_stack);

  m_image = new QLabel(m_stack);
  m_image->setAlignment(Qt::AlignCenter);
  m_image->setStyleSheet(QStringLiteral("background: rgb(245, 247, 250);"));
  m_stack->addWidget(m_image);

  m_text = new QPlainTextEdit(m_stack);
  m_text->setReadOnly(true);
  m_text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  m_stack->addWidget(m_text);

  m_pdf = new QPdfDocument(this);
  m_pdfView = new QPdfView(m_stack);
  m_pdfView->setDocument(m_pdf);
  m_pdfView->setPageMode(QPdfView::PageMode::MultiPage);
  m_pdfView->setZoomMode(QPdfView::ZoomMode::FitToWidth);
  m_stack->addWidget(m_pdfView);

  m_other = new QWidget(m_stack);
  m_other->setStyleSheet(QStringLiteral("background: rgb(245, 247, 250);"));
  auto* ol = new QVBoxLayout(m_other);
  ol->addStretch(1);
  m_otherIcon = new QLabel(m_other);
  m_otherIcon->setAlignment(Qt::AlignCenter);
  m_otherName = new QLabel(m_other);
  m_otherName->setAlignment(Qt::AlignCenter);
  m_otherName->setWordWrap(true);
  QFont nf = m_otherName->font();
  nf.setPixelSize(16);
  nf.setBold(true);
  m_otherName->setFont(nf);
  m_otherName->setStyleSheet(QStringLiteral("color: rgb(38, 52, 76);"));
  m_otherInfo = new QLabel(m_other);
  m_otherInfo->setAlignment(Qt::AlignCenter);
  m_otherInfo->setStyleSheet(QStringLiteral("color: rgb(110, 107, 126);"));
  ol->addWidget(m_otherIcon);
  ol->addSpacing(12);
  ol->addWidget(m_otherName);
  ol->addWidget(m_otherInfo);
  ol->addStretch(1);
  m_stack->addWidget(m_other);

  // Space and Escape close the preview whichever part has the focus.
  for (QKeySequence key : {QKeySequence(Qt::Key_Space), QKeySequence(Qt::Key_Escape)}) {
    auto* sc = new QShortcut(key, this);
    sc->setContext(Qt::WindowShortcut);
    connect(sc, &QShortcut::activated, this, &QWidget::hide);
  }
}

void PreviewWindow::showPath(const std::string& path, QWidget* over) {
  m_path = path;
  const QString file = platform::decodePath(path);
  // The old movie goes first, since loadImage would otherwise overwrite the pointer and leave that
  // movie alive until the window is destroyed.
  if (m_movie) {
    m_movie->stop();
    delete m_movie;
    m_movie = nullptr;
  }
  m_pdf->close();
  const QMimeType mime = QMimeDatabase().mimeTypeForFile(file);
  bool shown = false;
  // Only regular files, or links to them, reach a loader; folders, missing paths and devices go
  // straight to loadOther.
  if (QFileInfo(file).isFile()) {
    if (mime.name().startsWith(QLatin1String("image/"))) shown = loadImage(file);
    else if (mime.name() == QLatin1String("application/pdf")) shown = loadPdf(file);
    else if (mime.inherits(QStringLiteral("text/plain"))) shown = loadText(file);
  }
  if (!shown) loadOther(file);
  setWindowTitle(QFileInfo(file).fileName());
  if (over) {
    QRect r(QPoint(), size());
    r.moveCenter(over->frameGeometry().center());
    move(r.topLeft());
  }
  show();
  raise();
  activateWindow();
}

bool PreviewWindow::loadImage(const QString& file) {
  // An animated format plays at its own size through QMovie; when the movie proves invalid, it is
  // dropped and the file is read as a still picture below.
  if (QImageReader(file).supportsAnimation()) {
    m_movie = new QMovie(file, QByteArray(), this);
    if (m_movie->isValid()) {
      m_image->setMovie(m_movie);
      m_movie->start();
      m_stack->setCurrentWidget(m_image);
      m_kind = Kind::Image;
      return true;
    }
    delete m_movie;
    m_movie = nullptr;
  }
  QImageReader reader(file);
  reader.setAutoTransform(true);
  const QImage image = reader.read();
  if (image.isNull()) return false;
  // Leaves 12 pixels a side and only shrinks: at 720 x 520 the room is 696 x 496, so a 4000 x 3000
  // photo becomes 661 x 496, while a 300 x 200 one keeps its size. Resizing the window later does
  // not rescale the picture.
  const QSize room = size() - QSize(24, 24);
  QPixmap pm = QPixmap::fromImage(image);
  if (pm.width() > room.width() || pm.height() > room.height())
    pm = pm.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  m_image->setPixmap(pm);
  m_stack->setCurrentWidget(m_image);
  m_kind = Kind::Image;
  return true;
}

bool PreviewWindow::loadText(const QString& file) {
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) return false;
  // Caps the read at 512 KiB, so a huge log costs no more than that; bytes that are not valid
  // UTF-8 show as replacement characters.
  const QByteArray bytes = f.read(kTextLimit);
  auto decode = QStringDecoder(QStringDecoder::Utf8);
  m_text->setPlainText(decode(bytes));
  m_stack->setCurrentWidget(m_text);
  m_kind = Kind::Text;
  return true;
}

bool PreviewWindow::loadPdf(const QString& file) {
  // A damaged or password-protected document fails here, and showPath then describes it instead.
  if (m_pdf->load(file) != QPdfDocument::Error::None) return false;
  m_stack->setCurrentWidget(m_pdfView);
  m_kind = Kind::Pdf;
  return true;
}

void PreviewWindow::loadOther(const QString& file) {
  const QFileInfo info(file);
  const QIcon icon = platform::WorkspaceIcons::iconForPath(file);
  m_otherIcon->setPixmap(icon.pixmap(QSize(128, 128), devicePixelRatioF()));
  m_otherName->setText(info.fileName().isEmpty() ? file : info.fileName());
  QStringList lines;
  // A folder gets the date alone, and a path that does not exist gets an empty line.
  if (info.exists()) {
    if (info.isFile())
      lines << QString::fromStdString(util::UtilityFunction::convertVolSpace(static_cast<uint64_t>(info.size())));
    lines << QLocale().toString(info.lastModified(), QLocale::ShortFormat);
  }
  m_otherInfo->setText(lines.join(QStringLiteral("  ·  ")));
  m_stack->setCurrentWidget(m_other);
  m_kind = Kind::Other;
}

}  // namespace twinsift::app

namespace twinsift::app {

void PreviewWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Escape) {
    hide();
    return;
  }
  QWidget::keyPressEvent(event);
}

}  // namespace twinsift::app
