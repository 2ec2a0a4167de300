// SPDX-License-Identifier: GPL-3.0-or-later
// The conversation between the application and twinsift-helper, the one
// privileged process of an administrator session.
//
//   helper -> app, once at start:  "twinsift-helper 1\n"
//   app -> helper, per request:    "rm" NUL <absolute path> NUL
//   helper -> app, per request:    "ok\n" | "err <errno> <text>\n"
//
// The helper answers requests one at a time, in order, and ends when its
// standard input ends. It speaks only over the two pipes it was started with.
#pragma once

#include <cstddef>

namespace twinsift::removal::helper_protocol {

inline constexpr const char* kHello = "twinsift-helper 1";
inline constexpr const char* kRemove = "rm";
inline constexpr const char* kHelperName = "twinsift-helper";
// The longest field a request may carry (a Linux path, NUL excluded).
inline constexpr std::size_t kMaxField = 4095;

}  // namespace twinsift::removal::helper_protocol
