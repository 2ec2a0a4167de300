// SPDX-License-Identifier: GPL-3.0-or-later
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>

#include "platform/LocalFileUrl.h"
#include "platform/Workspace.h"
#include "removal/FolderStack.h"

namespace twinsift::platform {
namespace {

// Asks the session's file manager over D-Bus to show a file, and falls back on opening its folder.
// For a path that is not absolute, or without a session bus, selectFile calls `done` before it
// returns; otherwise the watcher's handler calls it later, so callers must cope with both orders.
constexpr int kShowItemsTimeoutMs = 3000;

bool openContainingFolder(const std::string& path) {
  return Workspace::openFolder(removal::splitPath(path).first);
}

}  // namespace

void Workspace::selectFile(const std::string& path, const std::string&, std::function<void(bool)> done) {
  auto finish = [done](bool ok) {
    if (done) done(ok);
  };
  if (path.empty() || path[0] != '/') {
    finish(false);
    return;
  }
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    finish(openContainingFolder(path));
    return;
  }
  QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                                     "org.freedesktop.FileManager1", "ShowItems");
  // A fully encoded URL is plain ASCII, so the Latin-1 conversion loses nothing even when the path
  // is not UTF-8.
  call << QStringList{QString::fromLatin1(localFileUrl(path).toEncoded())} << QString();
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kShowItemsTimeoutMs), QCoreApplication::instance());
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, path, finish] {
    // Deletion is deferred because this handler runs inside the watcher's own signal and still
    // reads the reply from it.
    watcher->deleteLater();
    QDBusPendingReply<> reply = *watcher;
    // ServiceUnknown, a time-out or any other error: no file manager took it.
    finish(reply.isError() ? openContainingFolder(path) : true);
  });
}

}  // namespace twinsift::platform
