// SPDX-License-Identifier: GPL-3.0-or-later
// An image view: shows a named interface image or a pixmap, either stretched
// to fill both axes or scaled proportionally and centred.
#pragma once

#include <QIcon>
#include <QString>
#include <QWidget>

namespace twinsift::widgets {

class ImageView : public QWidget {
  Q_OBJECT
 public:
  enum class Scaling { AxesIndependently, Proportionally };
  explicit ImageView(QWidget* parent = nullptr);

  void setImageName(const QString& name);  // an interface image
  const QString& imageName() const { return m_name; }
  void setIcon(const QIcon& icon);  // any icon; replaces the named image
  const QIcon& icon() const { return m_icon; }
  void clear();
  void setScaling(Scaling scaling);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString m_name;
  QIcon m_icon;
  Scaling m_scaling = Scaling::Proportionally;
};

}  // namespace twinsift::widgets
