// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <plist/plist.h>

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

#include "app/AppDelegate.h"
#include "platform/SystemLog.h"
#include "platform/UserDefaults.h"
#include "settings/DefaultsKeys.h"
#include "support/FreshSettings.h"
#include "update/OVCheckUpdateWindowController.h"
#include "update/QuietUpdateCheck.h"
#include "update/UpdateCheck.h"

using namespace twinsift;
using update::OVCheckUpdateWindowController;
using update::QuietUpdateCheck;
using update::UpdateCheck;
using update::UpdateResult;
using update::UpdateSources;
using update::UpdateState;

namespace {

// A certificate for 127.0.0.1 and its key, made by openssl.
struct Identity {
  QSslCertificate certificate;
  QSslKey key;
};

// The certificate signs itself, so it can also serve as the authority that vouches for it. The
// checks are EXPECT because ASSERT cannot be used in a function that returns a value.
Identity makeIdentity(const QString& dir, const QString& name) {
  const QString key = dir + "/" + name + ".key", cert = dir + "/" + name + ".pem";
  QProcess openssl;
  openssl.start("openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                            "-keyout", key, "-out", cert, "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                            "subjectAltName=IP:127.0.0.1"});
  // The files are read right after this, so openssl has to be done by then.
  openssl.waitForFinished(60000);
  EXPECT_EQ(openssl.exitCode(), 0) << openssl.readAllStandardError().toStdString();
  QFile k(key), c(cert);
  EXPECT_TRUE(k.open(QIODevice::ReadOnly) && c.open(QIODevice::ReadOnly));
  // QSslKey has to be told the algorithm; it matches the "ec" key requested above.
  return {QSslCertificate(c.readAll()), QSslKey(k.readAll(), QSsl::Ec)};
}

// What the server sends for a request path; nullopt: it never answers.
using Handler = std::function<std::optional<QByteArray>(const QByteArray& path)>;

// `extra` holds complete header lines, each with its own \r\n, because the blank line that ends
// the headers follows directly.
QByteArray response(int status, const QByteArray& body, const QByteArray& extra = {}) {
  return "HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: application/xml\r\nContent-Length: " +
         QByteArray::number(body.size()) + "\r\nConnection: close\r\n" + extra + "\r\n" + body;
}

// HTTPS on 127.0.0.1 with a port of its own.
class HttpsServer {
 public:
  // The server lives on the test's own thread. It answers only while the event loop runs, for
  // example inside QSignalSpy::wait, so a test must not block in any other way while it expects a
  // reply.
  HttpsServer(const Identity& id, Handler handler) : m_handler(std::move(handler)) {
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificate(id.certificate);
    config.setPrivateKey(id.key);
    // Concerns client certificates only: the server asks for none. The client still verifies the
    // server.
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    m_server.setSslConfiguration(config);
    QObject::connect(&m_server, &QTcpServer::pendingConnectionAvailable, &m_server, [this] {
      // Takes every connection that is waiting, until the queue returns null. The cast holds
      // because QSslServer queues QSslSocket objects.
      while (auto* socket = static_cast<QSslSocket*>(m_server.nextPendingConnection())) {
        // One buffer per connection, kept alive by the lambda that shares it.
        auto request = std::make_shared<QByteArray>();
        QObject::connect(socket, &QSslSocket::readyRead, socket, [this, socket, request] {
          *request += socket->readAll();
          // A request may arrive in several pieces. Nothing is answered until the blank line after
          // the headers is there.
          const qsizetype end = request->indexOf("\r\n\r\n");
          if (end < 0) return;
          // "GET /404 HTTP/1.1" split at the spaces has "/404" at index 1. value() returns an
          // empty array if the request has no such part.
          const QByteArray path = request->split(' ').value(1);
          // Counted before the handler decides, so requests that never get an answer are included.
          ++m_requests;
          if (auto reply = m_handler(path)) {
            socket->write(*reply);
            // Closes only after the pending reply has been written, which also marks the end of a
            // body sent without a length.
            socket->disconnectFromHost();
          }
        });
      }
    });
    // Port 0 lets the system choose a free port, so several servers can run side by side. url()
    // can be used as soon as the constructor returns.
    EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost, 0));
  }
  QString url(const QString& path = "/update/Twinsift.ini") const {
    return QString("https://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
  }
  int requests() const { return m_requests; }

 private:
  QSslServer m_server;
  Handler m_handler;
  int m_requests = 0;
};

// All three parts go into the XML unescaped. Callers escape markup themselves, and can also pass
// broken entries or a build that is no number.
QByteArray descriptor(const QByteArray& build, const QByteArray& version, const QByteArray& entries) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
         "<key>VersionCheck</key><string>" + build + "</string>\n<key>Version</key><string>" + version +
         "</string>\n" + entries + "</dict>\n</plist>\n";
}

// The second line decodes to literal <b> tags, and the third is long enough to wrap in the window.
const QByteArray kThreeLines = "<key>1</key><string>Faster scans</string>"
                               "<key>2</key><string>A &lt;b&gt;bold&lt;/b&gt; new look</string>"
                               "<key>3</key><string>Fewer clicks: the results page remembers the category, the sort order "
                               "and the width of every column from one scan to the next</string>";

QByteArray binaryPlist() {
  plist_t dict = plist_new_dict();
  // The dictionary takes over the new string nodes, so freeing the dictionary later frees them
  // too.
  plist_dict_set_item(dict, "VersionCheck", plist_new_string("99"));
  plist_dict_set_item(dict, "Version", plist_new_string("9.9"));
  char* bin = nullptr;
  uint32_t length = 0;
  plist_to_bin(dict, &bin, &length);
  // Copies the bytes, so the buffer from plist_to_bin can be freed on the next line.
  QByteArray out(bin, static_cast<qsizetype>(length));
  free(bin);
  plist_free(dict);
  return out;
}

class UpdateCheckTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_dir = new QTemporaryDir;
    s_trusted = new Identity(makeIdentity(s_dir->path(), "trusted"));
    s_untrusted = new Identity(makeIdentity(s_dir->path(), "untrusted"));
    // The test's own authority, trusted the way the system's are.
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    // Changes the default configuration of the whole process. Only the first certificate is added;
    // the other stays unknown, so a connection to its server must fail.
    config.addCaCertificate(s_trusted->certificate);
    QSslConfiguration::setDefaultConfiguration(config);
    QFile local(s_dir->path() + "/StringMessage.plist");
    local.open(QIODevice::WriteOnly);
    // Build 41 is what all checks compare with: 42 is newer, 41 is equal. The file is closed when
    // `local` goes out of scope, before the first test reads it.
    local.write(descriptor("41", "2.0", {}));
  }
  static void TearDownTestSuite() {
    delete s_trusted;
    delete s_untrusted;
    delete s_dir;
  }
  // The override applies to the whole process. Clearing it here also covers a test that an ASSERT
  // has ended early.
  void TearDown() override { UpdateSources::setOverrideForTesting(std::nullopt); }

  // The sources of a check of `server`'s descriptor, the build being 41.
  static UpdateSources sources(const HttpsServer& server) {
    UpdateSources s;
    // The probe and the descriptor come from the same server, so a handler sees "/" first and the
    // descriptor's path after it.
    s.probeUrl = server.url("/");
    s.descriptorUrl = server.url();
    s.downloadUrl = server.url("/download/update-twinsift.html");
    s.localPlist = s_dir->path() + "/StringMessage.plist";
    return s;
  }

  // Shows a window for `s` and waits for the check's outcome.
  static std::unique_ptr<OVCheckUpdateWindowController> checked(const UpdateSources& s) {
    auto wc = std::make_unique<OVCheckUpdateWindowController>(s);
    // Connected before the window is shown, so that no change of state can be missed.
    QSignalSpy spy(wc.get(), &OVCheckUpdateWindowController::stateChanged);
    wc->showWindow();
    // Nothing can have arrived yet, because the replies need the event loop, which first runs in
    // spy.wait below.
    EXPECT_EQ(wc->state(), UpdateState::Checking);
    EXPECT_TRUE(wc->checkProgressView()->isVisible());
    EXPECT_TRUE(spy.wait(30000));
    return wc;
  }

  // Returns null when none of the four views is visible. A view counts as visible only while its
  // window is shown as well.
  static QWidget* shownView(const OVCheckUpdateWindowController& wc) {
    QWidget* shown = nullptr;
    for (QWidget* v : {wc.checkProgressView(), wc.noNetworkView(), wc.noUpdateView(), wc.haveUpdateView()}) {
      if (!v->isVisible()) continue;
      EXPECT_EQ(shown, nullptr) << "two views shown";
      shown = v;
    }
    return shown;
  }

  static std::vector<QString> lineTexts(const OVCheckUpdateWindowController& wc) {
    std::vector<QString> out;
    for (QLabel* l : wc.featureLines()) out.push_back(l->text());
    return out;
  }

  static inline QTemporaryDir* s_dir = nullptr;
  static inline Identity* s_trusted = nullptr;
  static inline Identity* s_untrusted = nullptr;
};

// Ignores the path, so the probe of "/" receives the descriptor too. That is enough for the probe,
// which needs an answer and not a certain content.
Handler serve(QByteArray body, int status = 200) {
  return [body = std::move(body), status](const QByteArray&) { return response(status, body); };
}

}  // namespace

TEST_F(UpdateCheckTest, LargerBuildShowsTheReleaseWithItsLinesInOrder) {
  HttpsServer server(*s_trusted, serve(descriptor("42", "3.0", kThreeLines)));
  auto wc = checked(sources(server));
  ASSERT_EQ(wc->state(), UpdateState::UpdateAvailable);
  EXPECT_EQ(shownView(*wc), wc->haveUpdateView());
  EXPECT_EQ(wc->titleLable()->text(), "Twinsift 3.0 has been released.");
  EXPECT_EQ(wc->versionLabel()->text(), "New features of Version 3.0:");
  // Top to bottom; markup in the descriptor is shown as the text it is.
  EXPECT_EQ(lineTexts(*wc), (std::vector<QString>{"1:Faster scans", "2:A <b>bold</b> new look", "3:Fewer clicks: the results page remembers the category, the sort order and the width of every "
                               "column from one scan to the next"}));
  for (QLabel* l : wc->featureLines()) {
    EXPECT_EQ(l->textFormat(), Qt::PlainText);
    EXPECT_GE(l->height(), 25);
    // heightForWidth is the height the wrapped text needs at the label's present width.
    EXPECT_GE(l->height(), l->heightForWidth(l->width())) << "cut off: " << l->text().toStdString();
  }
  EXPECT_GT(wc->featureLines()[2]->height(), wc->featureLines()[0]->height());  // it wraps
  EXPECT_GE(wc->showVersionScrollView()->height(), 99);
  EXPECT_TRUE(wc->updateClickHereButton()->isVisible());
}

TEST_F(UpdateCheckTest, EqualBuildIsUpToDateAndNoFeatureLinesStillShowTheRelease) {
  {
    // The feature lines are sent here too, but with 41 against 41 they must not lead to the
    // release view.
    HttpsServer server(*s_trusted, serve(descriptor("41", "2.0", kThreeLines)));
    auto wc = checked(sources(server));
    EXPECT_EQ(wc->state(), UpdateState::UpToDate);
    EXPECT_EQ(shownView(*wc), wc->noUpdateView());
  }
  HttpsServer server(*s_trusted, serve(descriptor("50", "4.0", {})));
  auto wc = checked(sources(server));
  EXPECT_EQ(wc->state(), UpdateState::UpdateAvailable);
  EXPECT_TRUE(wc->featureLines().empty());
  // Exactly 99 without any lines, which is also the least height the test with three lines
  // accepts.
  EXPECT_EQ(wc->showVersionScrollView()->height(), 99);
}

TEST_F(UpdateCheckTest, EveryFailureAfterTheProbeCouldNotCheck) {
  HttpsServer trusted(*s_trusted, [](const QByteArray& path) -> std::optional<QByteArray> {
    // The probe succeeds in every row, so each failure belongs to the descriptor.
    if (path == "/") return response(200, "home");
    if (path == "/404") return response(404, "not found");
    // The body is a valid, newer descriptor. Only the status may make this fail.
    if (path == "/500") return response(500, descriptor("99", "9.9", {}));
    if (path == "/html") return response(200, "<!DOCTYPE html><html><body>Log in to the hotel wifi</body></html>");
    if (path == "/binary") return response(200, binaryPlist());
    // 1 << 20 is 1,048,576 spaces, well past the limit of 65536. Spaces between elements are valid
    // XML, so the size alone is at fault.
    if (path == "/huge") return response(200, descriptor("99", "9.9", QByteArray(1 << 20, ' ')));
    if (path == "/stream")  // no length given: the cap applies to what arrives
      return "HTTP/1.1 200 X\r\nConnection: close\r\n\r\n" + descriptor("99", "9.9", QByteArray(1 << 20, ' '));
    // The string element is never closed before </dict>, so the XML cannot be parsed.
    if (path == "/broken") return response(200, descriptor("99", "9.9", "<key>1</key><string>cut off"));
    if (path == "/array") return response(200, "<?xml version=\"1.0\"?><plist><array><string>99</string></array></plist>");
    if (path == "/nobuild") return response(200, descriptor("soon", "9.9", {}));
    if (path == "/down") return response(302, {}, "Location: http://127.0.0.1:9/update.ini\r\n");
    // A usable, newer descriptor for every other path. The rows that only swap the scheme would
    // report an update if they were fetched after all.
    return response(200, descriptor("99", "9.9", {}));
  });
  HttpsServer untrusted(*s_untrusted, serve(descriptor("99", "9.9", {})));
  const struct {
    QString url;
    const char* why;  // in the log line
  } rows[] = {
      {trusted.url("/404"), "HTTP 404"},
      {trusted.url("/500"), "HTTP 500"},
      {trusted.url("/html"), "not an XML property list"},
      {trusted.url("/binary"), "binary"},
      {trusted.url("/huge"), "larger than 65536"},
      {trusted.url("/stream"), "larger than 65536"},
      {trusted.url("/broken"), "malformed"},
      {trusted.url("/array"), "not a dictionary"},
      {trusted.url("/nobuild"), "VersionCheck"},
      {trusted.url("/down"), "redirected away from https"},
      {untrusted.url(), "could not be fetched"},
      {trusted.url().replace("https://", "http://"), "not an https://"},
      {trusted.url().replace("https://", "file://"), "not an https://"},
  };
  std::vector<std::string> log;
  platform::SystemLog::setCaptureHook([&](platform::Priority, const std::string& line) { log.push_back(line); });
  for (const auto& r : rows) {
    UpdateSources s = sources(trusted);
    s.descriptorUrl = r.url;
    // Emptied for each row, so that the last line read below comes from this row's check.
    log.clear();
    auto wc = checked(s);
    EXPECT_EQ(wc->state(), UpdateState::CouldNotCheck) << r.url.toStdString();
    EXPECT_EQ(shownView(*wc), wc->noNetworkView());
    EXPECT_EQ(wc->noNetworkHeadline()->text(), "Could not check for updates.");
    ASSERT_FALSE(log.empty());
    EXPECT_NE(log.back().find("Update check: could not check: "), std::string::npos) << log.back();
    EXPECT_NE(log.back().find(r.why), std::string::npos) << r.url.toStdString() << ": " << log.back();
  }
  // The build's own number missing.
  UpdateSources s = sources(trusted);
  // The server still offers build 99, but without a local number there is nothing to compare it
  // with.
  s.localPlist = s_dir->path() + "/missing.plist";
  auto wc = checked(s);
  EXPECT_EQ(wc->state(), UpdateState::CouldNotCheck);
  platform::SystemLog::setCaptureHook({});
}

TEST_F(UpdateCheckTest, ServerThatNeverAnswersLeavesTheWindowLiveAndFailsAtTheTimeOut) {
  HttpsServer server(*s_trusted, [](const QByteArray& path) -> std::optional<QByteArray> {
    if (path == "/") return response(200, "home");
    // The connection stays open without a reply, so only the client's own time limit can end the
    // check.
    return std::nullopt;
  });
  UpdateSources s = sources(server);
  s.transferTimeoutMs = 400;
  std::vector<std::string> log;
  platform::SystemLog::setCaptureHook([&](platform::Priority, const std::string& line) { log.push_back(line); });
  int ticks = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
  ticker.start(10);
  auto wc = checked(s);
  ticker.stop();
  // Removed before an ASSERT can leave the function, because the hook refers to the local `log`.
  platform::SystemLog::setCaptureHook({});
  EXPECT_EQ(wc->state(), UpdateState::CouldNotCheck);
  ASSERT_FALSE(log.empty());
  EXPECT_NE(log.back().find("no answer within 400 ms"), std::string::npos) << log.back();
  EXPECT_EQ(server.requests(), 2);  // the probe and the descriptor
  // The event loop ran all along: a blocked one would have ticked once at most.
  EXPECT_GE(ticks, 5);
}

TEST_F(UpdateCheckTest, NoAnswerFromTheHomePageIsNoNetwork) {
  HttpsServer server(*s_trusted, serve(descriptor("99", "9.9", {})));
  // Listens only to obtain a port number that is free. After close() nothing accepts connections
  // there, so the probe is refused.
  QTcpServer closed;
  ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
  UpdateSources s = sources(server);
  // The port has to be read before close(), after which serverPort() returns 0.
  s.probeUrl = QString("https://127.0.0.1:%1/").arg(closed.serverPort());
  closed.close();
  auto wc = checked(s);
  EXPECT_EQ(wc->state(), UpdateState::NoNetwork);
  // NoNetwork and CouldNotCheck share this view, and only the headline tells them apart.
  EXPECT_EQ(shownView(*wc), wc->noNetworkView());
  EXPECT_EQ(wc->noNetworkHeadline()->text(), "No network connection.");
  EXPECT_EQ(server.requests(), 0);  // nothing else was tried
}

TEST_F(UpdateCheckTest, GapsAndNonTextValuesLeaveOnlyTheValidLines) {
  // N leaves out VersionCheck and Version. A skipped value does not renumber the others: with an
  // integer under 2, the third line still reads "3:three". In the last row no value is text, so
  // the release is shown without any lines.
  const struct {
    QByteArray entries;
    std::vector<QString> lines;
  } rows[] = {
      // N = 3 entries: 1, 2 and the missing 3; "4" is past N.
      {"<key>1</key><string>one</string><key>2</key><string>two</string><key>4</key><string>four</string>",
       {"1:one", "2:two"}},
      {"<key>1</key><string>one</string><key>2</key><integer>7</integer><key>3</key><string>three</string>",
       {"1:one", "3:three"}},
      {"<key>1</key><dict><key>x</key><string>y</string></dict><key>2</key><array/>", {}},
  };
  for (const auto& r : rows) {
    HttpsServer server(*s_trusted, serve(descriptor("42", "3.0", r.entries)));
    auto wc = checked(sources(server));
    EXPECT_EQ(wc->state(), UpdateState::UpdateAvailable);
    EXPECT_EQ(lineTexts(*wc), r.lines) << r.entries.toStdString();
  }
}

TEST_F(UpdateCheckTest, TheBuildCarriesItsOwnBuildNumber) {
  const auto local = UpdateCheck::readLocalBuildNumber(UpdateSources::fromBuild().localPlist);
  // Stops here when there is no value, because the next line dereferences it.
  ASSERT_TRUE(local.value) << local.error;
  EXPECT_EQ(*local.value, std::stoi(TWINSIFT_BUILD_NUMBER));
}

TEST_F(UpdateCheckTest, CloseRequestFadesOutAndButtonsCloseAtOnce) {
  HttpsServer server(*s_trusted, serve(descriptor("41", "2.0", {})));
  auto wc = checked(sources(server));
  // Shortens the fade so that the wait below ends quickly; it has to be set before the close
  // request.
  wc->setFadeDurationForTesting(20);
  QSignalSpy closed(wc.get(), &OVCheckUpdateWindowController::windowClosed);
  // close() returns false because the window refuses the close event for now. It is hidden later,
  // when windowClosed is emitted.
  EXPECT_FALSE(wc->window()->close());  // the request only starts the fade-out
  EXPECT_TRUE(wc->window()->isVisible());
  ASSERT_TRUE(closed.wait(5000));
  EXPECT_FALSE(wc->window()->isVisible());

  wc->showWindow();
  // No wait is needed before the next check: this path hides the window within the call, without a
  // fade.
  wc->closeWindowAction();
  EXPECT_FALSE(wc->window()->isVisible());
}

TEST_F(UpdateCheckTest, MenuItemIsEnabledOnlyWithADescriptorAddressAndOpensTheWindow) {
  auto& d = platform::UserDefaults::standardUserDefaults();
  // Keeps the settings in memory, so the delegates below neither read nor change the user's own.
  d.setBackend(std::make_shared<platform::MemoryDefaultsBackend>());
  // Default sources have no descriptor address, which is what disables the menu item.
  UpdateSources::setOverrideForTesting(UpdateSources{});
  {
    app::AppDelegate delegate;
    EXPECT_FALSE(delegate.checkUpdateItem()->isEnabled());
  }
  HttpsServer server(*s_trusted, serve(descriptor("41", "2.0", {})));
  UpdateSources::setOverrideForTesting(sources(server));
  // A second delegate, built after the new override is in place. It is declared after the server
  // and so is destroyed before it.
  app::AppDelegate delegate;
  ASSERT_TRUE(delegate.checkUpdateItem()->isEnabled());
  delegate.checkUpdateItem()->trigger();
  ASSERT_NE(delegate.checkUpdateWC(), nullptr);
  EXPECT_TRUE(delegate.checkUpdateWC()->window()->isVisible());
  EXPECT_EQ(delegate.checkUpdateWC()->window()->windowModality(), Qt::ApplicationModal);
  // Early enough even after the trigger: the outcome needs the event loop, which does not run
  // before spy.wait.
  QSignalSpy spy(delegate.checkUpdateWC(), &OVCheckUpdateWindowController::stateChanged);
  ASSERT_TRUE(spy.wait(30000));
  EXPECT_EQ(delegate.checkUpdateWC()->state(), UpdateState::UpToDate);
  delegate.checkUpdateWC()->closeWindow();
  d.setBackend(nullptr);
}

TEST(QuietUpdateCheckRule, DueWhenSwitchedOnAndTheIntervalHasPassed) {
  // A fixed time in seconds, so the rows do not depend on the real clock.
  const double now = 1'800'000'000;
  const struct {
    bool enabled;
    // The interval in seconds: 86400 is a day, 604800 a week. Zero and negative values count as a
    // day, so -5 with a check 3600 seconds ago is not yet due.
    long long tag;
    // Seconds on the same clock as `now`; 0 means never. A time later than `now` makes the check
    // due at once, so a clock that was set back cannot hold it off.
    double last;
    bool due;
  } rows[] = {
      {false, 86400, 0, false},             // switched off
      {true, 86400, 0, true},               // never checked
      {true, 86400, now - 3600, false},     // an hour ago, daily
      {true, 86400, now - 86400, true},     // a day ago
      {true, 604800, now - 86400, false},   // weekly
      {true, 0, now - 90000, true},         // no interval stored: a day
      {true, -5, now - 3600, false},
      {true, 86400, now + 3600, true},      // the clock went back
  };
  for (const auto& r : rows)
    EXPECT_EQ(QuietUpdateCheck::isDue(r.enabled, r.tag, r.last, now), r.due)
        << r.enabled << " " << r.tag << " " << r.last;
}

TEST_F(UpdateCheckTest, CheckAtLaunchShowsTheWindowOnlyForANewerBuild) {
  namespace keys = settings::keys;
  test::FreshSettings settings(std::make_shared<platform::MemoryDefaultsBackend>());
  auto& d = platform::UserDefaults::standardUserDefaults();
  {
    HttpsServer server(*s_trusted, serve(descriptor("42", "3.0", kThreeLines)));
    // A newer build is on offer, so the missing setting is the only thing that holds the check
    // back.
    QuietUpdateCheck off(sources(server));
    EXPECT_FALSE(off.startIfDue());  // not switched on
    EXPECT_EQ(server.requests(), 0);
  }
  d.setBool(keys::kEnableAutomaticChecks, true);
  d.setInteger(keys::kScheduledCheckInterval, 86400);
  {
    HttpsServer server(*s_trusted, serve(descriptor("41", "2.0", {})));
    QuietUpdateCheck quiet(sources(server));
    QSignalSpy spy(&quiet, &QuietUpdateCheck::finished);
    ASSERT_TRUE(quiet.startIfDue());
    ASSERT_TRUE(spy.wait(30000));
    EXPECT_EQ(quiet.window(), nullptr);  // up to date: nothing shown
    // The finished check has stored its time. The second object reads that from the shared
    // settings and finds that less than 86400 seconds have passed.
    EXPECT_GT(d.doubleForKey(keys::kLastUpdateCheck), 0.0);
    // Checked just now: not due again.
    QuietUpdateCheck again(sources(server));
    EXPECT_FALSE(again.startIfDue());
  }
  // Without a stored time the check counts as never made, so it is due again although one has just
  // run.
  d.removeObjectForKey(keys::kLastUpdateCheck);
  HttpsServer server(*s_trusted, serve(descriptor("42", "3.0", kThreeLines)));
  QuietUpdateCheck quiet(sources(server));
  QSignalSpy spy(&quiet, &QuietUpdateCheck::finished);
  ASSERT_TRUE(quiet.startIfDue());
  ASSERT_TRUE(spy.wait(30000));
  // The quiet check creates its window only for a newer build, so this pointer stays null in the
  // case above.
  ASSERT_NE(quiet.window(), nullptr);
  EXPECT_TRUE(quiet.window()->window()->isVisible());
  // The window opens with the result already in place, so there is no further change of state to
  // wait for.
  EXPECT_EQ(quiet.window()->state(), UpdateState::UpdateAvailable);
  EXPECT_EQ(quiet.window()->titleLable()->text(), "Twinsift 3.0 has been released.");
  EXPECT_EQ(lineTexts(*quiet.window()).size(), 3u);
  quiet.window()->closeWindow();
}
