// SPDX-License-Identifier: GPL-3.0-or-later
// The conversation between the application and twinsift-helper, the one
// privileged process of an administrator session. Every field after the
// greeting ends with a NUL byte, so that paths and reasons may hold any byte.
//
//   helper -> app, once at start:  "twinsift-helper 2\n"
//   app -> helper, per request:    "rm" <absolute path> <identity>
//   helper -> app, per request:    <status> <errno> <reason> <n> <stayed 1> ... <stayed n>
//
// <identity> is ItemIdentity::toText() of what the scan saw at the path: the
// helper removes the entry only while it is still that one. <status> is one
// of "removed", "partly", "not", "skipped" (RemovalOutcome::Status).
//
// The helper answers requests one at a time, in order, and ends when its
// standard input ends. It speaks only over the two pipes it was started with.
#pragma once

#include <cstddef>
#include <string>

#include "removal/TreeRemover.h"

namespace twinsift::removal::helper_protocol {

inline constexpr const char* kHello = "twinsift-helper 2";
inline constexpr const char* kRemove = "rm";
inline constexpr const char* kHelperName = "twinsift-helper";
// The longest field a request may carry (a Linux path, NUL excluded).
inline constexpr std::size_t kMaxField = 4095;

inline const char* statusWord(RemovalOutcome::Status s) {
  switch (s) {
    case RemovalOutcome::Status::Removed: return "removed";
    case RemovalOutcome::Status::PartlyRemoved: return "partly";
    case RemovalOutcome::Status::NotRemoved: return "not";
    case RemovalOutcome::Status::Skipped: return "skipped";
  }
  return "not";
}

inline bool statusFromWord(const std::string& w, RemovalOutcome::Status& s) {
  for (auto c : {RemovalOutcome::Status::Removed, RemovalOutcome::Status::PartlyRemoved,
                 RemovalOutcome::Status::NotRemoved, RemovalOutcome::Status::Skipped}) {
    if (w == statusWord(c)) {
      s = c;
      return true;
    }
  }
  return false;
}

inline void appendField(std::string& out, const std::string& field) {
  out += field;
  out += '\0';
}

inline std::string encodeOutcome(const RemovalOutcome& r) {
  std::string out;
  appendField(out, statusWord(r.status));
  appendField(out, std::to_string(r.error));
  appendField(out, r.reason);
  appendField(out, std::to_string(r.stayed.size()));
  for (const auto& s : r.stayed) appendField(out, s);
  return out;
}

}  // namespace twinsift::removal::helper_protocol
