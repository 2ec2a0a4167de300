// SPDX-License-Identifier: GPL-3.0-or-later
// The process-wide administrator session, and the removal with privileged
// fallback that the screens call for each item they delete.
//
// On Linux the session is one running twinsift-helper (PrivilegedHelper),
// started through the elevation tool named by the setting kElevationToolKey
// ("/usr/bin/pkexec" unless set; tests name a shim). pkexec asks for an
// administrator's password once, when the session opens; the helper then
// removes what it is sent until the session is closed or the process ends.
//
//   authorizationRef  the session's strong handle on the helper; null when closed
//   authForm          a weak handle on the same helper, from which each
//                     privileged operation takes a fresh reference; it is not
//                     cleared on closing, it simply expires with the helper
//   fresh reference   a shared_ptr to the helper; the helper lives until the
//                     last reference is dropped, so an operation that started
//                     before the session closed still finishes
//
// Threads: allocAuthorization()/freeAuthorization() on the main thread (the
// first blocks while the password dialog is up); getAuthorizationRet(),
// removeItemAtPath() and synFastRemovePath() on any thread.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "removal/TreeRemover.h"

namespace twinsift::removal {

class PrivilegedHelper;
using AuthorizationRef = std::shared_ptr<PrivilegedHelper>;

class OvAuthorization {
 public:
  // User-defaults key of the elevation tool (an absolute path).
  static constexpr const char* kElevationToolKey = "TWElevationTool";
  static constexpr const char* kDefaultElevationTool = "/usr/bin/pkexec";

  static OvAuthorization& shareOvAuthorization();

  OvAuthorization();
  ~OvAuthorization();  // closes the session
  OvAuthorization(const OvAuthorization&) = delete;
  OvAuthorization& operator=(const OvAuthorization&) = delete;

  // Why the last allocAuthorization() that failed did.
  enum class Refusal {
    None,           // it did not fail
    Dismissed,      // the password dialog was dismissed (pkexec: 126)
    NoAgent,        // polkit has no authentication agent to ask the password
    NoAuthority,    // polkit itself cannot be reached (no polkit daemon or system bus)
    NotAuthorized,  // polkit refused without asking
    Failed,         // anything else: the tool could not start, or ended otherwise
  };

  // Opens the session: starts the helper through the elevation tool, which
  // asks for the password. true at once when already open. On failure
  // lastRefusal() says why.
  bool allocAuthorization();
  Refusal lastRefusal() const { return m_refusal; }
  // The elevation tool's own words for it (what pkexec wrote on its
  // standard error), or the error of starting it; "" when dismissed.
  const std::string& lastRefusalDetail() const { return m_refusalDetail; }
  // The refusal pkexec means by its exit status and standard error.
  static Refusal refusalOf(int exitStatus, const std::string& toolMessage);
  // Closes the session; always true.
  bool freeAuthorization();
  // A fresh reference on the session's helper, or null when closed. The
  // caller drops it when its operation is done.
  AuthorizationRef getAuthorizationRet();
  bool isValid() const { return isValidAuth.load(); }

  // Removes `path` (absolute, with everything under it) through the
  // session's helper, if the entry there is still `expected`. Removed only
  // when the helper says so and nothing of that entry is at the path any more;
  // NotRemoved at once, starting nothing, when the session is closed.
  static RemovalOutcome removeItemAtPath(const std::string& path, const ItemIdentity& expected);

  // The removal with privileged fallback: removes `path` (absolute) if the
  // entry there is still `expected`, with the caller's rights (giving the
  // owner the rights a folder's removal needs, and the old mode back when it
  // fails) and, when that fails for want of rights, through the session when
  // it is open. Logs "Clean deletable file failed: <path>-<reason>" once when
  // the caller's own removal failed. Nothing is tried again for an entry that
  // is not what the scan saw.
  static RemovalOutcome synFastRemovePath(const std::string& path, const ItemIdentity& expected);

  // Where the helper is: next to the running executable in a build tree,
  // else the installed one under the helper folder of the build settings.
  static std::string helperPath();
  // Names a different helper executable (tests); empty restores the search.
  static void setHelperPathForTesting(const std::string& path);

 private:
  void closeSession();

  mutable std::mutex m_mutex;
  AuthorizationRef authorizationRef;
  std::atomic<bool> isValidAuth{false};
  std::weak_ptr<PrivilegedHelper> authForm;
  Refusal m_refusal = Refusal::None;  // main thread
  std::string m_refusalDetail;
};

}  // namespace twinsift::removal
