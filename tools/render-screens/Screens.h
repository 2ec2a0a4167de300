// SPDX-License-Identifier: GPL-3.0-or-later
// What every page of the render tool uses (main.cpp).
#pragma once

#include <QString>

class QWidget;

// Lets the event loop run for `ms` milliseconds (layouts, fades, timers).
void settleScreens(int ms = 50);
// Settles, grabs `w` into DIR/NAME and prints the path; false (said on
// standard error) when the file cannot be written.
bool saveScreen(QWidget* w, const QString& dir, const QString& name);
