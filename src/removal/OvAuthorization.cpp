// SPDX-License-Identifier: GPL-3.0-or-later
#include "removal/OvAuthorization.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "BuildConfig.h"
#include "platform/SystemLog.h"
#include "platform/UserDefaults.h"
#include "removal/HelperProtocol.h"
#include "removal/PrivilegedHelper.h"
#include "removal/TreeRemover.h"

namespace twinsift::removal {
namespace {

using platform::NSLog;

std::mutex g_helperPathMutex;
std::string g_helperPathOverride;

std::string executableDir() {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  std::string exe(buf, static_cast<size_t>(n));
  return TreeRemover::splitPath(exe).first;
}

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

bool OvAuthorization::allocAuthorization() {
  if (isValidAuth.load()) return true;
  isValidAuth = true;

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
      closeSession();
      return false;
    case PrivilegedHelper::StartResult::Ended:  // dismissed (126) or not authorised (127)
      NSLog("Copy Rights Unsuccessful: %d", status);
      closeSession();
      return false;
    case PrivilegedHelper::StartResult::BadGreeting:
      NSLog("Make ExternalForm Unsuccessful: %d", status);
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

bool OvAuthorization::removeItemAtPath(const std::string& path) {
  if (path.empty() || path[0] != '/') return false;
  AuthorizationRef ref = shareOvAuthorization().getAuthorizationRet();
  if (!ref) return false;

  // Resolve the folders of the path here, with the user's view of them: the
  // helper refuses to pass through links.
  std::string target = path;
  auto [dir, name] = TreeRemover::splitPath(path);
  if (char* real = ::realpath(dir.c_str(), nullptr)) {
    std::string r(real);
    std::free(real);
    target = (r == "/" ? "" : r) + "/" + name;
  }
  std::string text;
  int err = ref->remove(target, &text);
  if (err != 0) {
    platform::SystemLog::format(platform::Priority::Debug, "Privileged removal of %s failed: %d %s", path.c_str(),
                                err, text.c_str());
    return false;
  }
  // The helper's word alone is not enough: the item must be gone.
  struct stat st;
  return ::lstat(path.c_str(), &st) != 0;
}

bool OvAuthorization::synFastRemovePath(const std::string& path) {
  if (path.empty()) return false;
  int err = 0;
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) {
    err = errno;
  } else if (!TreeRemover::mayUnlink(path)) {
    // The entry itself cannot leave its folder: do not empty a folder that
    // would stay behind, go to the session straight away.
    err = EACCES;
  } else {
    TreeRemover::Options opt;
    opt.grantOwnerRights = true;
    err = TreeRemover::removeItem(path, opt);
  }
  if (err == 0) return true;
  bool removed = removeItemAtPath(path);
  NSLog("Clean deletable file failed: %s-%s", path.c_str(), std::strerror(err));
  return removed;
}

}  // namespace twinsift::removal
