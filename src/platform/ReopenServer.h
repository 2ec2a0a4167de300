// SPDX-License-Identifier: GPL-3.0-or-later
// The running instance's end of the second-start channel (SingleInstance.h):
// accepts connections on the listening socket, answers each valid request
// and emits reopenRequested() on the GUI thread.
#pragma once

#include <QObject>

class QLocalServer;
class QLocalSocket;

namespace twinsift::platform {

class ReopenServer final : public QObject {
  Q_OBJECT
 public:
  explicit ReopenServer(QObject* parent = nullptr);
  ~ReopenServer() override;

  // Takes over a bound, listening socket (SingleInstance::takeListeningSocket()).
  bool listen(int socketFd);
  bool isListening() const;

 Q_SIGNALS:
  // A second start of the program asked for the main window.
  void reopenRequested();

 private:
  void accept();
  void read(QLocalSocket* socket);

  QLocalServer* m_server;
};

}  // namespace twinsift::platform
