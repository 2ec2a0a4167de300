// SPDX-License-Identifier: GPL-3.0-or-later
// One check for a newer build, asynchronous on the GUI thread's event loop.
//
//   1. The network probe: one request for the home page (when the build has
//      one), 5 s time-out; no answer -> NoNetwork.
//   2. The descriptor: an HTTPS request (another scheme is refused before
//      anything is sent), the system's certificate authorities, Qt's
//      no-less-safe redirect policy (and the final address must still be
//      HTTPS), a transfer time-out of 10 s, the body capped at 64 KiB,
//      status 200 only, an XML property list only.
//   3. The build's own number from its "StringMessage" property list.
// Remote > local -> UpdateAvailable, else UpToDate. Every failure after the
// probe is CouldNotCheck, and its reason is written to the system log.
//
// Nothing blocks: start() returns at once and finished() comes later from
// the event loop, exactly once (not after the object is destroyed, which
// aborts what is in flight).
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>

#include "update/UpdateDescriptor.h"

class QNetworkAccessManager;
class QNetworkReply;

namespace twinsift::update {

// Where a check asks. The build's addresses unless a test overrides them.
struct UpdateSources {
  QString probeUrl;       // the home page; empty: no probe
  QString descriptorUrl;  // empty: the build has no update check
  QString downloadUrl;    // the download page, opened in the browser
  QString localPlist;     // the build's "StringMessage" property list (a file or a resource path)
  int probeTimeoutMs = 5000;
  int transferTimeoutMs = 10000;
  qint64 maxBodyBytes = 64 * 1024;

  bool isConfigured() const { return !descriptorUrl.isEmpty(); }

  static UpdateSources fromBuild();
  // fromBuild() or the override.
  static UpdateSources current();
  static void setOverrideForTesting(std::optional<UpdateSources> sources);
};

enum class UpdateState { Checking, NoNetwork, UpToDate, UpdateAvailable, CouldNotCheck };

struct UpdateResult {
  UpdateState state = UpdateState::Checking;
  UpdateDescriptor descriptor;  // UpToDate and UpdateAvailable
  int32_t localBuild = 0;
  QString reason;  // CouldNotCheck and NoNetwork: why
};

class UpdateCheck : public QObject {
  Q_OBJECT

 public:
  explicit UpdateCheck(UpdateSources sources, QObject* parent = nullptr);
  ~UpdateCheck() override;

  void start();
  bool isRunning() const { return m_running; }
  const UpdateSources& sources() const { return m_sources; }

  // The build number of the property list at `path`.
  static Parsed<int32_t> readLocalBuildNumber(const QString& path);

 Q_SIGNALS:
  void finished(const twinsift::update::UpdateResult& result);

 private:
  void probe();
  void fetchDescriptor();
  void descriptorFinished();
  void finish(UpdateResult result);
  void fail(UpdateState state, const QString& reason);

  UpdateSources m_sources;
  QNetworkAccessManager* m_manager;
  QPointer<QNetworkReply> m_reply;
  bool m_running = false;
  bool m_tooLarge = false;
};

}  // namespace twinsift::update

Q_DECLARE_METATYPE(twinsift::update::UpdateResult)
