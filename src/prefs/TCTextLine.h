// SPDX-License-Identifier: GPL-3.0-or-later
// A line of text that opens its URL (a web page, a "mailto:" address) in
// the user's default application when clicked, through the workspace layer.
#pragma once

#include <QLabel>
#include <string>

namespace twinsift::prefs {

class TCTextLine : public QLabel {
  Q_OBJECT
 public:
  explicit TCTextLine(QWidget* parent = nullptr);

  const std::string& openURL() const { return _openURL; }
  void setOpenURL(const std::string& url) { _openURL = url; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void open();
  std::string _openURL;
};

}  // namespace twinsift::prefs
