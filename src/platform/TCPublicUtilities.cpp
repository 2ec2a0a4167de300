// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/TCPublicUtilities.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include "BuildConfig.h"

namespace twinsift::platform {

bool TCPublicUtilities::isCanBeUseNetWork() {
  // Without a home page of its own the build has nothing to ask.
  return *build::kHomeUrl && probeURL(build::kHomeUrl, 5000);
}

bool TCPublicUtilities::probeURL(const std::string& url, int timeoutMs) {
  if (!QCoreApplication::instance()) return false;
  const QUrl target(QString::fromStdString(url));
  if (!target.isValid()) return false;

  QNetworkAccessManager manager;
  QNetworkRequest request(target);
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
  request.setTransferTimeout(timeoutMs);

  QEventLoop loop;
  QTimer deadline;
  deadline.setSingleShot(true);
  bool timedOut = false;
  QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
    timedOut = true;
    loop.quit();
  });
  QNetworkReply* reply = manager.get(request);
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  deadline.start(timeoutMs);
  if (!reply->isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);

  bool answered = false;
  if (!timedOut && reply->isFinished()) {
    // An HTTP status means a server answered; its body counts as data even
    // for an error page. Without one only a clean finish counts.
    const bool httpAnswer = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    answered = (httpAnswer || reply->error() == QNetworkReply::NoError) && !reply->readAll().isEmpty();
  }
  reply->abort();
  delete reply;
  return answered;
}

}  // namespace twinsift::platform
