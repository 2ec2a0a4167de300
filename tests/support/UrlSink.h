// SPDX-License-Identifier: GPL-3.0-or-later
// Takes the URLs the workspace layer opens (file, http, https, mailto) while
// alive, as a desktop's handler would. A suite that uses it lists this
// header among its sources, so that moc sees it.
#pragma once

#include <QDesktopServices>
#include <QList>
#include <QObject>
#include <QUrl>

namespace twinsift::test {

class UrlSink : public QObject {
  Q_OBJECT
 public:
  UrlSink() {
    for (const char* scheme : kSchemes) QDesktopServices::setUrlHandler(scheme, this, "open");
  }
  ~UrlSink() override {
    for (const char* scheme : kSchemes) QDesktopServices::unsetUrlHandler(scheme);
  }
  QList<QUrl> opened;

 public Q_SLOTS:
  void open(const QUrl& url) { opened << url; }

 private:
  static constexpr const char* kSchemes[] = {"file", "http", "https", "mailto"};
};

}  // namespace twinsift::test
