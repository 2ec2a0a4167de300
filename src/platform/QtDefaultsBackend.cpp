// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/QtDefaultsBackend.h"

#include <pwd.h>
#include <unistd.h>

#include <QEvent>
#include <QFile>
#include <QSettings>
#include <QStringList>
#include <cstdlib>

namespace twinsift::platform {

// QSettings writes a changed file from an event on its own thread; that
// write takes the backend's lock like every other call.
class QtDefaultsBackend::Settings final : public QSettings {
 public:
  // The mutex is the backend's own, so the deferred write and the backend's methods exclude each
  // other.
  Settings(const QString& path, std::shared_ptr<std::mutex> mutex)
      : QSettings(path, QSettings::IniFormat), m_mutex(std::move(mutex)) {}

 protected:
  bool event(QEvent* e) override {
    // Only this event leads to the delayed file write. The mutex is not recursive, so nothing that
    // runs inside QSettings::event() here may call back into the backend.
    if (e->type() == QEvent::UpdateRequest) {
      std::lock_guard lock(*m_mutex);
      return QSettings::event(e);
    }
    return QSettings::event(e);
  }

 private:
  std::shared_ptr<std::mutex> m_mutex;
};

namespace {

// The length comes from the string, not from a terminator, so a zero byte inside a key does not
// cut it short.
QString key(const std::string& k) { return QString::fromUtf8(k.data(), static_cast<qsizetype>(k.size())); }

std::string bytes(const QString& s) { return s.toUtf8().toStdString(); }

}  // namespace

std::string QtDefaultsBackend::defaultFilePath() {
  std::string base;
  // A relative value such as "conf" is ignored like an unset one, and the path is then built from
  // the home folder.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
      // Without HOME the password database is asked; a user with no entry there ends up with
      // /.config/Twinsift/Twinsift.conf.
      const passwd* pw = getpwuid(getuid());
      home = pw ? pw->pw_dir : "/";
    }
    base = std::string(home) + "/.config";
  }
  return base + "/Twinsift/Twinsift.conf";
}

// Members are initialised in the order the class declares them, so the path and the mutex must
// stay declared before m_settings, which uses both.
QtDefaultsBackend::QtDefaultsBackend(const std::string& filePath)
    : m_path(filePath.empty() ? defaultFilePath() : filePath),
      m_mutex(std::make_shared<std::mutex>()),
      m_settings(std::make_unique<Settings>(QFile::decodeName(QByteArray::fromStdString(m_path)), m_mutex)) {}

// The lock ends with this body, before the members are destroyed, so ~QSettings runs without it.
QtDefaultsBackend::~QtDefaultsBackend() {
  std::lock_guard lock(*m_mutex);
  m_settings->sync();
}

std::optional<DefaultsValue> QtDefaultsBackend::read(const std::string& k) {
  std::lock_guard lock(*m_mutex);
  const QVariant v = m_settings->value(key(k));
  // An invalid variant means the key is absent, which differs from a stored empty string.
  if (!v.isValid()) return std::nullopt;
  switch (v.typeId()) {
    case QMetaType::Bool:
      return v.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
      return static_cast<long long>(v.toLongLong());
    case QMetaType::Float:
    case QMetaType::Double:
      return v.toDouble();
    case QMetaType::QStringList:
      // A hand-edited value with commas reads back as a list.
      return bytes(v.toStringList().join(QLatin1Char(',')));
    // Text loaded from the file lands here, so a 5 written before a restart comes back as the
    // string "5".
    default:
      return bytes(v.toString());
  }
}

void QtDefaultsBackend::write(const std::string& k, const DefaultsValue& value) {
  std::lock_guard lock(*m_mutex);
  QVariant v;
  if (auto b = std::get_if<bool>(&value)) {
    v = *b;
  } else if (auto i = std::get_if<long long>(&value)) {
    v = static_cast<qlonglong>(*i);
  } else if (auto d = std::get_if<double>(&value)) {
    v = *d;
  } else {
    // The string must be the one alternative left at this point; std::get throws on another.
    const auto& s = std::get<std::string>(value);
    v = QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
  }
  // This changes the value in memory; the file follows with the deferred event, sync() or the
  // destructor.
  m_settings->setValue(key(k), v);
}

void QtDefaultsBackend::remove(const std::string& k) {
  std::lock_guard lock(*m_mutex);
  m_settings->remove(key(k));
}

bool QtDefaultsBackend::sync() {
  std::lock_guard lock(*m_mutex);
  m_settings->sync();
  // QSettings::sync() returns nothing, so the outcome is read from the status under the same lock.
  return m_settings->status() == QSettings::NoError;
}

std::shared_ptr<QtDefaultsBackend> installDefaultsBackend(const std::string& filePath) {
  auto backend = std::make_shared<QtDefaultsBackend>(filePath);
  UserDefaults::standardUserDefaults().setBackend(backend);
  return backend;
}

}  // namespace twinsift::platform
