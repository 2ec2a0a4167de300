// SPDX-License-Identifier: GPL-3.0-or-later
// The one preview window of the application, shared by both screens.
//
// Shows a picture (orientation applied; GIFs animate), the start of a text
// file, a PDF, or for anything else the file's large icon with its name,
// size and modification date. Space and Escape close it. GUI thread only.
#pragma once

#include <QWidget>
#include <string>

class QLabel;
class QStackedWidget;
class QPlainTextEdit;
class QPdfDocument;
class QPdfView;
class QMovie;

namespace twinsift::app {

class PreviewWindow final : public QWidget {
  Q_OBJECT
 public:
  enum class Kind { None, Image, Text, Pdf, Other };

  static PreviewWindow& shared();
  static bool sharedIsVisible();
  static void closeShared();

  // Shows `path` (bytes as on disk), centred over `over` when given.
  void showPath(const std::string& path, QWidget* over = nullptr);
  Kind kind() const { return m_kind; }
  const std::string& path() const { return m_path; }

  // How much of a text file is shown.
  static constexpr qint64 kTextLimit = 512 * 1024;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  PreviewWindow();
  bool loadImage(const QString& file);
  bool loadText(const QString& file);
  bool loadPdf(const QString& file);
  void loadOther(const QString& file);

  std::string m_path;
  Kind m_kind = Kind::None;
  QStackedWidget* m_stack = nullptr;
  QLabel* m_image = nullptr;
  QMovie* m_movie = nullptr;
  QPlainTextEdit* m_text = nullptr;
  QPdfDocument* m_pdf = nullptr;
  QPdfView* m_pdfView = nullptr;
  QWidget* m_other = nullptr;
  QLabel* m_otherIcon = nullptr;
  QLabel* m_otherName = nullptr;
  QLabel* m_otherInfo = nullptr;
};

}  // namespace twinsift::app
