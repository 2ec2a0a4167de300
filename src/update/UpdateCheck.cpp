// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/UpdateCheck.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <mutex>

#include "BuildConfig.h"
#include "platform/SystemLog.h"

namespace twinsift::update {
namespace {

using platform::Priority;
using platform::SystemLog;

// Runs an update check as a chain of steps on the event loop. start() probes the home page if one
// is set, then fetchDescriptor() requests the descriptor and descriptorFinished() validates it and
// compares its build with the local one. Each way out, good or bad, goes through finish(), which
// logs and emits the result. m_reply holds the request in progress, and m_running blocks a second
// start until finish() clears it.
std::mutex g_overrideMutex;
// Empty means the build's own addresses apply. current() copies the value under the lock, so a
// later override does not reach a check that already has its sources.
std::optional<UpdateSources> g_override;

constexpr qint64 kMaxLocalPlist = 1 << 20;

// Bypasses the cache both ways, so that an old stored answer cannot pass for the server's present
// one. The timeout aborts a transfer on which no data moves for that long.
QNetworkRequest requestFor(const QUrl& url, int timeoutMs) {
  QNetworkRequest request(url);
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  request.setTransferTimeout(timeoutMs);
  return request;
}

const char* stateName(UpdateState s) {
  switch (s) {
    case UpdateState::Checking: return "checking";
    case UpdateState::NoNetwork: return "no network";
    case UpdateState::UpToDate: return "up to date";
    case UpdateState::UpdateAvailable: return "update available";
    case UpdateState::CouldNotCheck: return "could not check";
  }
  // Reached only by a value outside the enumerators; the log's %s still gets a valid string.
  return "?";
}

}  // namespace

UpdateSources UpdateSources::fromBuild() {
  UpdateSources s;
  s.probeUrl = QString::fromUtf8(build::kHomeUrl);
  s.descriptorUrl = QString::fromUtf8(build::kUpdateUrl);
  s.downloadUrl = QString::fromUtf8(build::kDownloadUrl);
  // The ":/" prefix is a Qt resource path, so QFile reads the list from the program itself.
  s.localPlist = QStringLiteral(":/plist/StringMessage.plist");
  return s;
}

UpdateSources UpdateSources::current() {
  std::lock_guard lock(g_overrideMutex);
  return g_override ? *g_override : fromBuild();
}

void UpdateSources::setOverrideForTesting(std::optional<UpdateSources> sources) {
  std::lock_guard lock(g_overrideMutex);
  g_override = std::move(sources);
}

UpdateCheck::UpdateCheck(UpdateSources sources, QObject* parent)
    : QObject(parent), m_sources(std::move(sources)), m_manager(new QNetworkAccessManager(this)) {
  // Registers the type so that finished() can also carry it over queued connections.
  qRegisterMetaType<UpdateResult>();
}

UpdateCheck::~UpdateCheck() {
  // No finished() from a reply that outlives its check.
  if (m_reply) {
    // abort() emits finished(), so the connections go first; otherwise the handlers would run on a
    // check that is being destroyed.
    m_reply->disconnect(this);
    m_reply->abort();
    delete m_reply;
  }
}

Parsed<int32_t> UpdateCheck::readLocalBuildNumber(const QString& path) {
  QFile f(path);
  if (path.isEmpty() || !f.open(QIODevice::ReadOnly)) return {std::nullopt, "the build's property list is missing"};
  // Asks for one byte more than allowed, which tells a file of exactly 1048576 bytes, accepted,
  // from a longer one, refused, without reading all of it.
  const QByteArray data = f.read(kMaxLocalPlist + 1);
  if (data.size() > kMaxLocalPlist) return {std::nullopt, "the build's property list is too large"};
  return parseLocalBuildNumber(std::string_view(data.constData(), static_cast<size_t>(data.size())));
}

void UpdateCheck::start() {
  if (m_running) return;
  m_running = true;
  m_tooLarge = false;
  // Without a probe address the descriptor is requested directly, and a failed connection then
  // shows as CouldNotCheck, not NoNetwork.
  if (m_sources.probeUrl.isEmpty()) {
    fetchDescriptor();
    return;
  }
  probe();
}

void UpdateCheck::probe() {
  const QUrl url(m_sources.probeUrl);
  if (!url.isValid()) {
    fail(UpdateState::NoNetwork, QStringLiteral("the home page address is not valid"));
    return;
  }
  // Any response data counts as an answer, also an HTTP error page; the
  // first bytes are enough, the rest of the page is not fetched.
  auto answered = std::make_shared<bool>(false);
  // `answered` is shared because both handlers outlive this function. It is set before abort(),
  // which emits finished() at once: that handler ignores the reply's error, which the abort itself
  // causes, and goes by the flag alone. A reply that ends without any body bytes counts as no
  // answer.
  QNetworkReply* reply = m_manager->get(requestFor(url, m_sources.probeTimeoutMs));
  m_reply = reply;
  connect(reply, &QNetworkReply::readyRead, this, [reply, answered] {
    if (*answered || reply->bytesAvailable() == 0) return;
    *answered = true;
    reply->abort();
  });
  connect(reply, &QNetworkReply::finished, this, [this, reply, answered] {
    reply->deleteLater();
    m_reply = nullptr;
    if (!*answered) {
      fail(UpdateState::NoNetwork, QStringLiteral("the home page did not answer: ") + reply->errorString());
      return;
    }
    fetchDescriptor();
  });
}

void UpdateCheck::fetchDescriptor() {
  const QUrl url(m_sources.descriptorUrl);
  if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty()) {
    fail(UpdateState::CouldNotCheck,
         QStringLiteral("the descriptor address is not an https:// address: ") + m_sources.descriptorUrl);
    return;
  }
  QNetworkReply* reply = m_manager->get(requestFor(url, m_sources.transferTimeoutMs));
  m_reply = reply;
  const qint64 cap = m_sources.maxBodyBytes;
  // Stops an oversized body early, by its announced length or by what has arrived; nothing is read
  // before the end, so bytesAvailable() is the whole amount so far. The flag is set before abort()
  // so that descriptorFinished() can tell this from a timeout, which is also reported as a
  // cancelled operation.
  auto overCap = [this, reply, cap] {
    if (m_tooLarge) return;
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if ((length.isValid() && length.toLongLong() > cap) || reply->bytesAvailable() > cap) {
      m_tooLarge = true;
      reply->abort();
    }
  };
  connect(reply, &QNetworkReply::metaDataChanged, this, overCap);
  connect(reply, &QNetworkReply::readyRead, this, overCap);
  connect(reply, &QNetworkReply::finished, this, &UpdateCheck::descriptorFinished);
}

void UpdateCheck::descriptorFinished() {
  QNetworkReply* reply = m_reply;
  // Cleared because deleteLater() now owns the reply's end; the destructor must not delete it a
  // second time.
  m_reply = nullptr;
  if (!reply) return;
  reply->deleteLater();
  if (m_tooLarge) {
    fail(UpdateState::CouldNotCheck,
         QStringLiteral("the descriptor is larger than %1 bytes").arg(m_sources.maxBodyBytes));
    return;
  }
  // url() is the address after redirects, so this judges where the answer really came from.
  if (reply->error() == QNetworkReply::InsecureRedirectError || reply->url().scheme() != QLatin1String("https")) {
    fail(UpdateState::CouldNotCheck, QStringLiteral("the descriptor was redirected away from https"));
    return;
  }
  // A server's answer other than 200 (Qt reports 4xx and 5xx as errors too).
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  // Tested before error(), since a 404 sets both and the status gives the clearer reason. A
  // transfer that breaks off after a 200 passes here and is caught by the next test.
  if (status.isValid() && status.toInt() != 200) {
    fail(UpdateState::CouldNotCheck, QStringLiteral("the server answered HTTP %1").arg(status.toInt()));
    return;
  }
  if (reply->error() != QNetworkReply::NoError) {
    const QString why = reply->error() == QNetworkReply::OperationCanceledError
                            ? QStringLiteral("no answer within %1 ms").arg(m_sources.transferTimeoutMs)
                            : reply->errorString();
    fail(UpdateState::CouldNotCheck, QStringLiteral("the descriptor could not be fetched: ") + why);
    return;
  }
  if (!status.isValid()) {
    fail(UpdateState::CouldNotCheck, QStringLiteral("the server gave no HTTP status"));
    return;
  }
  const QByteArray body = reply->readAll();
  if (body.size() > m_sources.maxBodyBytes) {
    fail(UpdateState::CouldNotCheck,
         QStringLiteral("the descriptor is larger than %1 bytes").arg(m_sources.maxBodyBytes));
    return;
  }
  auto descriptor = parseDescriptor(std::string_view(body.constData(), static_cast<size_t>(body.size())));
  if (!descriptor.value) {
    fail(UpdateState::CouldNotCheck, QStringLiteral("the descriptor is not usable: ") +
                                         QString::fromStdString(descriptor.error));
    return;
  }
  const auto local = readLocalBuildNumber(m_sources.localPlist);
  if (!local.value) {
    fail(UpdateState::CouldNotCheck, QString::fromStdString(local.error));
    return;
  }
  UpdateResult result;
  result.localBuild = *local.value;
  result.descriptor = std::move(*descriptor.value);
  // Only a strictly greater build is an update: with 120 installed, 121 is offered, while 120 and
  // 119 both mean up to date.
  result.state = result.descriptor.build > result.localBuild ? UpdateState::UpdateAvailable : UpdateState::UpToDate;
  finish(std::move(result));
}

// The reason must not be empty, because finish() tells failures from successes by it when logging.
void UpdateCheck::fail(UpdateState state, const QString& reason) {
  UpdateResult result;
  result.state = state;
  result.reason = reason;
  finish(std::move(result));
}

void UpdateCheck::finish(UpdateResult result) {
  // Cleared before the signal, so that a listener may call start() again from its handler.
  m_running = false;
  if (result.reason.isEmpty())
    SystemLog::format(Priority::Info, "Update check: %s (build %d here, %d released)", stateName(result.state),
                      result.localBuild, result.descriptor.build);
  else
    SystemLog::format(Priority::Warning, "Update check: %s: %s", stateName(result.state),
                      result.reason.toUtf8().constData());
  Q_EMIT finished(result);
}

}  // namespace twinsift::update
