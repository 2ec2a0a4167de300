// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>

#include "BuildConfig.h"
#include "platform/TCPublicUtilities.h"

using twinsift::platform::TCPublicUtilities;

namespace {

// A local HTTP server that answers every request with `reply`, or never
// answers when `reply` is empty.
class LocalServer {
 public:
  explicit LocalServer(QByteArray reply) : m_reply(std::move(reply)) {
    // The server lives on the test's own thread, so it accepts and answers only while probeURL
    // processes events during its wait.
    QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
      // One signal may stand for several queued connections, so the queue is emptied.
      while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
          socket->readAll();
          // The socket stays open, so the client meets silence and not a hang-up.
          if (m_reply.isEmpty()) return;
          socket->write(m_reply);
          socket->disconnectFromHost();
        });
      }
    });
    // With no port named the system picks a free one, which url() then asks for.
    m_server.listen(QHostAddress::LocalHost);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(m_server.serverPort()) + "/"; }

 private:
  QTcpServer m_server;
  QByteArray m_reply;
};

}  // namespace

TEST(NetworkProbe, YesOnlyWhenResponseDataCameBack) {
  // What counts is body data, not the status: a 404 with nine bytes is a yes, a valid 204 without
  // a body is a no.
  const struct {
    const char* reply;
    bool expected;
  } rows[] = {
      {"HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok", true},
      {"HTTP/1.0 404 Not Found\r\nContent-Length: 9\r\n\r\nnot found", true},  // an answer all the same
      {"HTTP/1.0 204 No Content\r\n\r\n", false},
      {"garbage", false},
  };
  for (const auto& r : rows) {
    LocalServer server(r.reply);
    EXPECT_EQ(TCPublicUtilities::probeURL(server.url(), 5000), r.expected) << r.reply;
  }
}

TEST(NetworkProbe, NoWhenNothingAnswers) {
  {
    LocalServer silent{QByteArray()};
    EXPECT_FALSE(TCPublicUtilities::probeURL(silent.url(), 200));  // time-out
  }
  // Listening and closing again yields a port that was free a moment ago, so the connection is
  // refused and does not have to run into the time limit.
  QTcpServer closed;
  ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
  const std::string refused = "http://127.0.0.1:" + std::to_string(closed.serverPort()) + "/";
  closed.close();
  EXPECT_FALSE(TCPublicUtilities::probeURL(refused, 5000));
  EXPECT_FALSE(TCPublicUtilities::probeURL("not a url", 5000));
  // A build without a home page asks nobody and has no network.
  if (!*twinsift::build::kHomeUrl) EXPECT_FALSE(TCPublicUtilities::isCanBeUseNetWork());
}
