// SPDX-License-Identifier: GPL-3.0-or-later
// Keeps the core library non-empty until the formatters land.
namespace twinsift::util {}
