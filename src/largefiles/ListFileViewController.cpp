// SPDX-License-Identifier: GPL-3.0-or-later
#include "largefiles/ListFileViewController.h"

#include <QWidget>

#include "ui_ListFileViewController.h"

namespace twinsift::large {

ListFileViewController::ListFileViewController(const QString& nibName, QObject* parent)
    : QObject(parent), m_root(std::make_unique<QWidget>()), m_ui(std::make_unique<Ui::ListFileViewController>()) {
  Q_UNUSED(nibName);
  m_ui->setupUi(m_root.get());
  // The pages live on their own: the main window puts one at a time into
  // its content area.
  m_aLoadView.reset(m_ui->aLoadView);
  m_listView.reset(m_ui->listView);
  m_aLoadView->setParent(nullptr);
  m_listView->setParent(nullptr);
}

ListFileViewController::~ListFileViewController() = default;

QWidget* ListFileViewController::aLoadView() const { return m_aLoadView.get(); }
QWidget* ListFileViewController::listView() const { return m_listView.get(); }

}  // namespace twinsift::large
