// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/ReportSheet.h"

#include <QClipboard>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "widgets/Localized.h"
#include "widgets/PageLook.h"

namespace twinsift::widgets {

// Builds a dialog that lists report lines under a warning headline and lets the user copy them.
// The constructor creates and lays out all widgets, and m_lines keeps its own copy of the lines,
// from which copyLines() fills the clipboard. OK accepts and thereby closes the sheet, while Copy
// leaves it open.
ReportSheet::ReportSheet(QWidget* parent, const QString& headline, const QString& informative,
                         const QStringList& lines)
    : QDialog(parent), m_lines(lines) {
  setWindowModality(Qt::WindowModal);
  // The sheet deletes itself on closing, so it must be created with new, and pointers to it end
  // with the close.
  setAttribute(Qt::WA_DeleteOnClose);
  setModal(true);

  auto* icon = new QLabel(this);
  icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(40, 40));
  icon->setAlignment(Qt::AlignTop);
  m_headline = new QLabel(headline, this);
  m_headline->setFont(pixelFont(14, true));
  m_headline->setWordWrap(true);
  // Plain text keeps angle brackets in names from being read as markup.
  m_headline->setTextFormat(Qt::PlainText);
  m_informative = new QLabel(informative, this);
  m_informative->setFont(pixelFont(12));
  m_informative->setWordWrap(true);
  m_informative->setTextFormat(Qt::PlainText);
  // A hidden label takes no room in the layout, so an empty explanation leaves no gap.
  m_informative->setVisible(!informative.isEmpty());

  m_list = new QPlainTextEdit(this);
  m_list->setReadOnly(true);
  m_list->setPlainText(lines.join(QLatin1Char('\n')));
  m_list->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  m_list->setFont(pixelFont(12));
  m_list->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  const int lineHeight = m_list->fontMetrics().lineSpacing();
  // Room for at least 3 and at most 10 lines, plus 16 px; longer lists scroll. At a line height of
  // 15, one line gives 15 * 3 + 16 = 61 and 25 lines give 15 * 10 + 16 = 166.
  m_list->setMinimumHeight(lineHeight * std::min<int>(std::max<int>(static_cast<int>(lines.size()), 3), 10) + 16);

  auto* buttons = new QDialogButtonBox(this);
  m_copy = buttons->addButton(localized("Copy"), QDialogButtonBox::ActionRole);
  // Keeps Copy from becoming the default button when focused, so Enter still goes to OK.
  m_copy->setAutoDefault(false);
  m_ok = buttons->addButton(localized("OK"), QDialogButtonBox::AcceptRole);
  m_ok->setDefault(true);
  connect(m_copy, &QPushButton::clicked, this, &ReportSheet::copyLines);
  connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);

  auto* texts = new QVBoxLayout;
  texts->setSpacing(6);
  texts->addWidget(m_headline);
  texts->addWidget(m_informative);
  auto* top = new QHBoxLayout;
  top->setSpacing(14);
  top->addWidget(icon, 0, Qt::AlignTop);
  top->addLayout(texts, 1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 18, 20, 14);
  layout->setSpacing(12);
  layout->addLayout(top);
  layout->addWidget(m_list, 1);
  layout->addWidget(buttons);
  setMinimumWidth(540);
  m_ok->setFocus();
}

QString ReportSheet::text() const { return m_headline->text(); }
QString ReportSheet::informativeText() const { return m_informative->text(); }

// Takes the stored lines, so a selection in the text area has no influence. The changed caption
// stays until the sheet closes.
void ReportSheet::copyLines() {
  QGuiApplication::clipboard()->setText(m_lines.join(QLatin1Char('\n')));
  m_copy->setText(localized("Copied"));
}

}  // namespace twinsift::widgets
