// SPDX-License-Identifier: GPL-3.0-or-later
// The interface texts, looked up by key.
//
// Every visible text of the application goes through localized(): the key is
// the English text itself, as the screens name it, and the table in
// Localized.cpp holds the text shown for it. A key that the table does not
// hold is shown as it stands, so a missing entry never leaves a blank label.
#pragma once

#include <QString>
#include <QStringList>

namespace twinsift::widgets {

QString localized(const char* key);

// The text of a format key ("%lu files in %@") with its conversions (%@,
// %d, %lu, %s, %.0f and the like) replaced by `args` in order; "%%" is a
// single "%".
QString localizedFormat(const char* key, const QStringList& args);

// The number of entries of the table (tests compare it with the keys used).
int localizedTableSize();

}  // namespace twinsift::widgets
