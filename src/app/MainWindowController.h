// SPDX-License-Identifier: GPL-3.0-or-later
// The main window controller that AppDelegate creates: the plain stand-in
// until the real window lands, then app/mainwindow/DuplicateMainWindowController.h.
#pragma once

#include "app/PlaceholderMainWindow.h"
