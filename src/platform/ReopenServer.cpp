// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ReopenServer.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include "platform/SingleInstance.h"
#include "platform/SystemLog.h"

namespace twinsift::platform {

namespace {

// Answers later starts of the program over a local socket. listen() gives an already bound
// descriptor to QLocalServer, whose signal leads to accept(); that checks the peer's user, sets a
// time limit and passes incoming data to read(). A matching line emits reopenRequested() and gets
// a reply, after which the connection closes. It is all driven by the event loop of the object's
// thread.
constexpr int kClientTimeoutMs = 5000;
constexpr qint64 kMaxRequest = 64;

// The uid of the process at the other end, or -1.
long long peerUid(qintptr fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return -1;
  // A uid is unsigned, so once widened it cannot equal the -1 of a failure.
  return cred.uid;
}

}  // namespace

ReopenServer::ReopenServer(QObject* parent) : QObject(parent), m_server(new QLocalServer(this)) {
  connect(m_server, &QLocalServer::newConnection, this, &ReopenServer::accept);
}

ReopenServer::~ReopenServer() = default;

bool ReopenServer::listen(int socketFd) {
  if (socketFd < 0) return false;
  if (!m_server->listen(socketFd)) {
    // The descriptor belongs to this object even on failure, so the caller must not close it.
    SystemLog::format(Priority::Warning, "cannot take over the instance socket: %s",
                      m_server->errorString().toLocal8Bit().constData());
    ::close(socketFd);
    return false;
  }
  return true;
}

bool ReopenServer::isListening() const { return m_server->isListening(); }

void ReopenServer::accept() {
  // One signal may stand for several waiting connections, so the queue is emptied.
  while (QLocalSocket* socket = m_server->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    if (peerUid(socket->socketDescriptor()) != static_cast<long long>(::geteuid())) {
      SystemLog::write(Priority::Warning, "refused a connection to the instance socket from another user");
      socket->abort();
      socket->deleteLater();
      continue;
    }
    // A client that never sends its line is dropped.
    QTimer::singleShot(kClientTimeoutMs, socket, [socket] { socket->abort(); });
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
    // Data that came before the connect above would raise no further signal.
    if (socket->bytesAvailable() > 0) read(socket);
  }
}

void ReopenServer::read(QLocalSocket* socket) {
  if (!socket->canReadLine()) {
    // An unfinished line waits for more data, but 65 bytes without a newline end the connection.
    if (socket->bytesAvailable() > kMaxRequest) socket->abort();
    return;
  }
  QByteArray line = socket->readLine(kMaxRequest);
  if (line != SingleInstance::kReopenRequest) {
    socket->abort();
    return;
  }
  SystemLog::write(Priority::Info, "reopen: a second start asked for the main window");
  // Directly connected slots finish before the reply is sent.
  Q_EMIT reopenRequested();
  socket->write(SingleInstance::kReopenReply);
  socket->flush();
  socket->disconnectFromServer();
}

}  // namespace twinsift::platform
