// SPDX-License-Identifier: GPL-3.0-or-later
// Path bytes to text for display and back. The core keeps names as the bytes
// on disk; only what is shown is decoded, the way Qt decodes file names, so
// encodePath(decodePath(p)) gives p back also for a name that is not UTF-8.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <string>

namespace twinsift::platform {

inline QString decodePath(const std::string& bytes) { return QFile::decodeName(QByteArray::fromStdString(bytes)); }

inline std::string encodePath(const QString& text) { return QFile::encodeName(text).toStdString(); }

}  // namespace twinsift::platform
