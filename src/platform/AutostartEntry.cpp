// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/AutostartEntry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QString>
#include <optional>

#include "LauncherTemplate.h"
#include "platform/XdgDirs.h"

namespace twinsift::platform {
namespace {

// Switches the program's start at login on and off through a desktop entry and reads back whether
// it is on. setEnabled() either removes the user's file or writes it with text from entryText(),
// which puts the quoted path from execValue() into the launcher template. isEnabled() takes the
// first file found, the user's before the system-wide ones, and judges it by the keys that
// entryValue() reads.
constexpr const char* kFileName = "/autostart/twinsift.desktop";
constexpr const char* kExecPlaceholder = "@TWINSIFT_EXEC@";

// Paths are kept as raw bytes in std::string; Qt's file classes take them decoded to QString.
QString fromBytes(const std::string& s) { return QFile::decodeName(QByteArray::fromStdString(s)); }

// Bytes that are not UTF-8 come back changed (as U+FFFD).
bool validUtf8(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())).toStdString() == s; }

// The value of `key` in the [Desktop Entry] group of the file, if any.
std::optional<QString> entryValue(const QString& path, const char* key) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
  bool inGroup = false;
  std::optional<QString> found;
  // Reads on to the end of the file, so the last of several equal keys counts.
  while (!f.atEnd()) {
    const QString line = QString::fromUtf8(f.readLine()).trimmed();
    if (line.startsWith(QLatin1Char('['))) {
      inGroup = line == QLatin1String("[Desktop Entry]");
      continue;
    }
    if (!inGroup) continue;
    // A line without "=" or with nothing before it is skipped. A commented-out "#Hidden=true" has
    // the key "#Hidden" and does not match.
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq > 0 && line.left(eq).trimmed() == QLatin1String(key)) found = line.mid(eq + 1).trimmed();
  }
  return found;
}

// A missing key, or a file that cannot be opened, reads as empty and so counts as starting the
// program. Only the exact words "true" and "false" change the answer.
bool entryStartsProgram(const QString& path) {
  return entryValue(path, "Hidden").value_or(QString()) != QLatin1String("true") &&
         entryValue(path, "X-GNOME-Autostart-enabled").value_or(QString()) != QLatin1String("false");
}

void setError(std::string* error, const QString& text) {
  if (error) *error = text.toStdString();
}

}  // namespace

AutostartEntry::AutostartEntry(std::string program) : m_program(std::move(program)) {
  // applicationFilePath() needs the QCoreApplication, so leave the program empty only once that
  // exists.
  if (m_program.empty()) m_program = QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString();
}

std::string AutostartEntry::userPath() { return XdgDirs::configHome() + kFileName; }

std::vector<std::string> AutostartEntry::systemPaths() {
  std::vector<std::string> paths;
  const QByteArray dirs = qgetenv("XDG_CONFIG_DIRS");
  // An unset or empty variable means /etc/xdg. Relative and empty parts are skipped: "/a:b::/c"
  // gives the paths under /a and /c, in that order.
  for (const QByteArray& dir : (dirs.isEmpty() ? QByteArray("/etc/xdg") : dirs).split(':'))
    if (dir.startsWith('/')) paths.push_back(dir.toStdString() + kFileName);
  return paths;
}

bool AutostartEntry::isEnabled() {
  const QString user = fromBytes(userPath());
  // The first file found decides even when it says no, so a user's hidden entry is not overruled
  // by an enabled system-wide one.
  if (QFileInfo::exists(user)) return entryStartsProgram(user);
  for (const std::string& p : systemPaths()) {
    const QString path = fromBytes(p);
    if (QFileInfo::exists(path)) return entryStartsProgram(path);
  }
  return false;
}

bool AutostartEntry::execValue(const std::string& program, std::string* value) {
  if (program.empty() || program.front() != '/' || !validUtf8(program)) return false;
  std::string out = "\"";
  for (const char c : program) {
    // The cast keeps UTF-8 bytes from 0x80 up, negative where char is signed, from being taken for
    // control characters.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
    switch (c) {
      // Inside double quotes these four take a backslash; the file's own
      // string escapes then double every backslash.
      case '"':
      case '`':
      case '$':
        // The path /opt/a$b is written as "/opt/a\\$b": the string escapes turn two backslashes
        // into one, and the quoting rule then uses that one up.
        out += "\\\\";
        out += c;
        break;
      case '\\':
        // Four are written for one: the string escapes leave two, and the quoting leaves one.
        out += "\\\\\\\\";
        break;
      case '%':
        // "%%" is the entry's way to write it, but GLib looks for the
        // program under the path still holding "%%" and refuses the entry;
        // a single "%" would start a field code. No form works everywhere.
        return false;
      default:
        out += c;
    }
  }
  // Reached only when each byte was accepted, so value stays untouched on failure.
  out += '"';
  *value = std::move(out);
  return true;
}

bool AutostartEntry::entryText(const std::string& program, bool hidden, std::string* text) {
  std::string exec;
  if (!execValue(program, &exec)) return false;
  std::string t = build::kLauncherTemplate;
  const size_t at = t.find(kExecPlaceholder);
  if (at == std::string::npos) return false;
  t.replace(at, std::char_traits<char>::length(kExecPlaceholder), exec);
  // Without a final newline the template's last line would run into the key added next.
  if (!t.empty() && t.back() != '\n') t += '\n';
  t += "X-GNOME-Autostart-enabled=true\n";
  if (hidden) t += "Hidden=true\n";
  *text = std::move(t);
  return true;
}

bool AutostartEntry::setEnabled(bool on, std::string* error) const {
  const QString path = fromBytes(userPath());
  bool systemWide = false;
  // A system-wide entry counts by existing, whatever its keys say.
  for (const std::string& p : systemPaths()) systemWide = systemWide || QFileInfo::exists(fromBytes(p));

  if (!on && !systemWide) {
    // exists() follows links, so a dangling link is asked about separately and removed like a
    // file. With nothing there, switching off has already succeeded.
    if (!QFileInfo(path).exists() && !QFileInfo(path).isSymLink()) return true;
    QFile f(path);
    if (f.remove()) return true;
    setError(error, QStringLiteral("%1 could not be removed: %2").arg(path, f.errorString()));
    return false;
  }

  std::string text;
  // Also reached when switching off while a system-wide entry exists; !on then asks for the hidden
  // form that overrides it.
  if (!entryText(m_program, !on, &text)) {
    setError(error, QStringLiteral("The program's path cannot be written in an autostart entry: %1")
                        .arg(fromBytes(m_program)));
    return false;
  }
  const QString dir = QFileInfo(path).path();
  if (!QDir().mkpath(dir)) {
    setError(error, QStringLiteral("The folder %1 could not be created.").arg(dir));
    return false;
  }
  QSaveFile f(path);
  // commit() is reached only after the whole text was written, so a failed or short write leaves
  // the old entry in place.
  if (!f.open(QIODevice::WriteOnly) || f.write(text.data(), static_cast<qint64>(text.size())) != qint64(text.size()) ||
      !f.commit()) {
    setError(error, QStringLiteral("%1 could not be written: %2").arg(path, f.errorString()));
    f.cancelWriting();
    return false;
  }
  return true;
}

}  // namespace twinsift::platform
