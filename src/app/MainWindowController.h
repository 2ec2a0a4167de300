// SPDX-License-Identifier: GPL-3.0-or-later
// The main window controller that AppDelegate creates.
#pragma once

#include "app/mainwindow/DuplicateMainWindowController.h"
