// SPDX-License-Identifier: GPL-3.0-or-later
// The engine's diagnostic lines: "[qyx]fun:<operation> line:<source line>" and
// the message, through the asynchronous system log.
#pragma once

#include "platform/SystemLog.h"

#define DUP_LOG(priority, fmt, ...)                                                              \
  ::twinsift::platform::SystemLog::format(priority, "[qyx]fun:%s line:%d" fmt, __func__, __LINE__ \
                                          __VA_OPT__(, ) __VA_ARGS__)
#define DUP_NOTE(fmt, ...) DUP_LOG(::twinsift::platform::Priority::Notice, fmt __VA_OPT__(, ) __VA_ARGS__)
#define DUP_DEBUG(fmt, ...) DUP_LOG(::twinsift::platform::Priority::Debug, fmt __VA_OPT__(, ) __VA_ARGS__)
