// SPDX-License-Identifier: GPL-3.0-or-later
// A file:// URL from path bytes. Bytes that are not UTF-8 stay
// percent-encoded as they are, so the URL names the very file.
#pragma once

#include <QByteArray>
#include <QUrl>
#include <string>

namespace twinsift::platform {

inline QUrl localFileUrl(const std::string& path) {
  const QByteArray encoded = QByteArray::fromStdString(path).toPercentEncoding("/");
  return QUrl::fromEncoded("file://" + encoded, QUrl::StrictMode);
}

}  // namespace twinsift::platform
