// SPDX-License-Identifier: GPL-3.0-or-later
// The engine's diagnostic lines: "[qyx]fun:<operation> line:<source line>" and
// the message, through the asynchronous system log.
#pragma once

#include <cstdio>
#include <string>

#include "platform/SystemLog.h"

// Each macro joins its prefix to the caller's text as adjacent string literals, so `fmt` must be a
// literal, and it brings its own leading space to stand apart from the line number. Since these
// are macros, `__func__` and `__LINE__` name the place of the call. DUP_NOTE and DUP_DEBUG only
// choose the priority for DUP_LOG, while DUP_FORMAT writes to a string instead. It tries a
// 1024-byte stack buffer first and formats again into the string when the line does not fit, so
// its arguments must have no side effects.
#define DUP_LOG(priority, fmt, ...)                                                              \
  ::twinsift::platform::SystemLog::format(priority, "[qyx]fun:%s line:%d" fmt, __func__, __LINE__ \
                                          __VA_OPT__(, ) __VA_ARGS__)
// The comma is passed on only when there are arguments: a bare text such as " error need reinit"
// expands without a dangling comma.
#define DUP_NOTE(fmt, ...) DUP_LOG(::twinsift::platform::Priority::Notice, fmt __VA_OPT__(, ) __VA_ARGS__)
#define DUP_DEBUG(fmt, ...) DUP_LOG(::twinsift::platform::Priority::Debug, fmt __VA_OPT__(, ) __VA_ARGS__)

// The same line as a string, for callers that hand lines over in batches.
#define DUP_FORMAT(out, fmt, ...)                                                                      \
  do {                                                                                               \
    char dupLine_[1024];                                                                             \
    int dupN_ = std::snprintf(dupLine_, sizeof dupLine_, "[qyx]fun:%s line:%d" fmt, __func__, __LINE__ \
                              __VA_OPT__(, ) __VA_ARGS__);                                           \
    if (dupN_ >= static_cast<int>(sizeof dupLine_)) {                                                \
      (out).resize(static_cast<size_t>(dupN_) + 1);                                                  \
      std::snprintf((out).data(), (out).size(), "[qyx]fun:%s line:%d" fmt, __func__, __LINE__        \
                    __VA_OPT__(, ) __VA_ARGS__);                                                     \
      (out).resize(static_cast<size_t>(dupN_));                                                      \
    } else {                                                                                         \
      (out).assign(dupLine_, dupN_ > 0 ? static_cast<size_t>(dupN_) : 0);                            \
    }                                                                                                \
  } while (0)
