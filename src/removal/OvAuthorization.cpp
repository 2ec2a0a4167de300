// SPDX-License-Identifier: GPL-3.0-or-later
#include "removal/OvAuthorization.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "BuildConfig.h"
#include "platform/SystemLog.h"
#include "platform/UserDefaults.h"
#include "removal/HelperProtocol.h"
#include "removal/PrivilegedHelper.h"
#include "removal/FolderStack.h"
#include "removal/TreeRemover.h"

namespace twinsift::removal {
namespace {

using platform::NSLog;

std::mutex g_helperPathMutex;
std::string g_helperPathOverride;

bool isExecutableFile(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
}

std::string elevationTool() {
  std::string tool = platform::UserDefaults::standardUserDefaults().stringForKey(OvAuthorization::kElevationToolKey);
  return tool.empty() ? OvAuthorization::kDefaultElevationTool : tool;
}

}  // namespace

OvAuthorization& OvAuthorization::shareOvAuthorization() {
  static OvAuthorization instance;
  return instance;
}

OvAuthorization::OvAuthorization() = default;

OvAuthorization::~OvAuthorization() { closeSession(); }

std::string OvAuthorization::helperPath() {
  {
    std::lock_guard lock(g_helperPathMutex);
    if (!g_helperPathOverride.empty()) return g_helperPathOverride;
  }
  std::string local = executableDir() + "/" + helper_protocol::kHelperName;
  if (isExecutableFile(local) && local[0] == '/') return local;
  return std::string(build::kHelperDir) + "/" + helper_protocol::kHelperName;
}

void OvAuthorization::setHelperPathForTesting(const std::string& path) {
  std::lock_guard lock(g_helperPathMutex);
  g_helperPathOverride = path;
}

OvAuthorization::Refusal OvAuthorization::refusalOf(int exitStatus, const std::string& toolMessage) {
  // pkexec ends with 126 when its dialog is dismissed and with 127 (a line on
  // standard error saying why) when it will not ask at all.
  if (exitStatus == 126) return Refusal::Dismissed;
  if (toolMessage.find("No authentication agent found") != std::string::npos) return Refusal::NoAgent;
  if (toolMessage.find("Error getting authority") != std::string::npos) return Refusal::NoAuthority;
  if (toolMessage.find("Not authorized") != std::string::npos) return Refusal::NotAuthorized;
  return Refusal::Failed;
}

bool OvAuthorization::allocAuthorization() {
  if (isValidAuth.load()) return true;
  isValidAuth = true;
  m_refusal = Refusal::None;
  m_refusalDetail.clear();

  const std::string tool = elevationTool();
  auto helper = std::make_shared<PrivilegedHelper>();
  // pkexec needs absolute paths, and a relative tool would be looked up in
  // whatever folder we happen to be in.
  PrivilegedHelper::StartResult r = tool[0] == '/' ? helper->start(tool, helperPath())
                                                   : PrivilegedHelper::StartResult::SpawnFailed;
  int status = tool[0] == '/' ? helper->status() : EINVAL;
  switch (r) {
    case PrivilegedHelper::StartResult::Started:
      break;
    case PrivilegedHelper::StartResult::SpawnFailed:
      NSLog("Error Creating Initial Authorization: %d", status);
      m_refusal = Refusal::Failed;
      m_refusalDetail = tool + ": " + std::strerror(status);
      closeSession();
      return false;
    case PrivilegedHelper::StartResult::Ended:  // dismissed (126) or not authorised (127)
      NSLog("Copy Rights Unsuccessful: %d %s", status, helper->toolMessage().c_str());
      m_refusal = refusalOf(status, helper->toolMessage());
      if (m_refusal != Refusal::Dismissed) m_refusalDetail = helper->toolMessage();
      closeSession();
      return false;
    case PrivilegedHelper::StartResult::BadGreeting:
      NSLog("Make ExternalForm Unsuccessful: %d", status);
      m_refusal = Refusal::Failed;
      m_refusalDetail = helperPath() + ": not the helper";
      closeSession();
      return false;
  }
  std::lock_guard lock(m_mutex);
  authorizationRef = helper;
  authForm = helper;
  return true;
}

bool OvAuthorization::freeAuthorization() {
  if (!isValidAuth.load()) return true;
  AuthorizationRef ref;
  {
    std::lock_guard lock(m_mutex);
    ref = authorizationRef;
  }
  if (ref && !ref->alive()) NSLog("Free Rights Unsuccessful: %d", ref->status());
  closeSession();
  return true;
}

void OvAuthorization::closeSession() {
  AuthorizationRef last;
  {
    std::lock_guard lock(m_mutex);
    last = std::move(authorizationRef);
    authorizationRef.reset();
  }
  isValidAuth = false;
  // Dropping the last reference ends the helper (outside the lock: it waits
  // for the request the helper may be serving).
  last.reset();
}

AuthorizationRef OvAuthorization::getAuthorizationRet() {
  if (!isValidAuth.load()) return nullptr;
  AuthorizationRef ref;
  {
    std::lock_guard lock(m_mutex);
    ref = authForm.lock();
  }
  if (!ref) {
    NSLog("Creat Ret Unsuccessful: %d", ESRCH);
    return nullptr;
  }
  if (!ref->alive()) NSLog("Copy Rights Unsuccessful: %d", ref->status());
  return ref;
}

RemovalOutcome OvAuthorization::removeItemAtPath(const std::string& path, const ItemIdentity& expected) {
  if (path.empty() || path[0] != '/') return RemovalOutcome::failed(EINVAL, "not an absolute path");
  AuthorizationRef ref = shareOvAuthorization().getAuthorizationRet();
  if (!ref) return RemovalOutcome::failed(EPERM, "the administrator session is not open");
  // The path goes as it is: the helper opens it component by component and
  // refuses links, so nobody who can change a folder on the way decides
  // what it removes.
  RemovalOutcome r = ref->remove(path, expected);
  if (!r.removed()) {
    platform::SystemLog::format(platform::Priority::Debug, "Privileged removal of %s failed: %s", path.c_str(),
                                r.describe().c_str());
    return r;
  }
  // The helper's word alone is not enough: the entry must be gone.
  if (TreeRemover::identityAt(path).sameFile(expected)) return RemovalOutcome::failed(EEXIST, "it is still there");
  return r;
}

RemovalOutcome OvAuthorization::synFastRemovePath(const std::string& path, const ItemIdentity& expected) {
  TreeRemover::Options opt;
  opt.grantOwnerRights = true;
  // An entry that cannot leave its folder: do not empty a folder that would
  // stay behind, go to the session straight away.
  opt.requireUnlinkable = true;
  RemovalOutcome own = TreeRemover::removeItem(path, expected, opt);
  if (own.removed() || own.status == RemovalOutcome::Status::Skipped) return own;
  NSLog("Clean deletable file failed: %s-%s", path.c_str(), own.reason.c_str());
  const bool wantRights = own.error == EACCES || own.error == EPERM;
  if (!wantRights || !shareOvAuthorization().isValid()) return own;
  // Our own attempt may have changed a folder's entries and times (never its
  // device and inode), and that is no reason to stop.
  RemovalOutcome privileged = removeItemAtPath(path, expected.isFolder() ? expected.withoutTimes() : expected);
  if (!privileged.removed() && own.status == RemovalOutcome::Status::PartlyRemoved &&
      privileged.status == RemovalOutcome::Status::NotRemoved)
    privileged.status = RemovalOutcome::Status::PartlyRemoved;
  return privileged;
}

}  // namespace twinsift::removal
