// SPDX-License-Identifier: GPL-3.0-or-later
// Start at login: the autostart entry as desktop-file-validate and gio (the
// way GNOME and others start an entry) take it, and the login box of the
// preferences, which shows whether the entry is in force.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCheckBox>
#include <QDir>
#include <QMessageBox>
#include <QTest>
#include <fstream>

#include "platform/AutostartEntry.h"
#include "platform/UserDefaults.h"
#include "prefs/PreferenceViewController.h"
#include "prefs/PrefsFixture.h"
#include "settings/DefaultsKeys.h"

using namespace twinsift;
using platform::AutostartEntry;
using platform::UserDefaults;
namespace keys = settings::keys;

namespace {

// Runs the autostart entry against real files: it is written, validated, started through gio,
// withdrawn, hidden and refused. The fixture keeps configuration, programs and FIFOs under its own
// folder and can make the autostart folder unwritable, by a read-only mount for root and by its
// mode for other users. A started program reports back through a FIFO, whose reader must be open
// before the launch. The last two tests click the login box and compare the box, the stored value
// and the entry.
class Autostart : public test::PrefsFixture {
 protected:
  void TearDown() override {
    // The mount lies inside the fixture's folder, so it goes before the base class tears down.
    // MNT_DETACH takes it off the tree even when something still has it open.
    if (m_mounted) ::umount2(autostartDir().c_str(), MNT_DETACH);
    test::PrefsFixture::TearDown();
  }
  std::string autostartDir() const { return dir() / "config/autostart"; }

  // A program at `folder`/twinsift that writes the path it was started
  // under into the FIFO `fifo`.
  std::string markerProgram(const std::string& folder, const std::string& fifo) const {
    // printf adds no newline, so the FIFO receives exactly the path in $0, which can be compared
    // as it is.
    const std::string program = dir().write(folder + "/twinsift", "#!/bin/sh\nprintf '%s' \"$0\" > '" + fifo + "'\n");
    ::chmod(program.c_str(), 0755);
    return program;
  }

  // Makes the autostart folder one nobody may write, `withEntry` already in it.
  void lockAutostartFolder(const AutostartEntry& entry, bool withEntry) {
    test::makeDirs(autostartDir());
    if (test::isRoot()) {
      // Root writes anywhere: a file system mounted read-only refuses it too.
      ASSERT_EQ(::mount("tmpfs", autostartDir().c_str(), "tmpfs", 0, "size=64k"), 0) << strerror(errno);
      m_mounted = true;
      // The entry is written after the mount, which would cover an earlier one, and before the
      // remount, which would refuse it.
      if (withEntry) {
        ASSERT_TRUE(entry.setEnabled(true));
      }
      // A remount changes the flags of the mount in place and keeps its contents, so the entry
      // stays readable.
      ASSERT_EQ(::mount(nullptr, autostartDir().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0) << strerror(errno);
    } else {
      // Here too the entry must come first, because mode 0555 then stops new files.
      if (withEntry) {
        ASSERT_TRUE(entry.setEnabled(true));
      }
      ::chmod(autostartDir().c_str(), 0555);
    }
  }

  // Hidden and System are included so that a temporary file left behind, even a dot file, shows up
  // in the comparison.
  static QStringList entries(const std::string& folder) {
    return QDir(QString::fromStdString(folder)).entryList(QDir::Files | QDir::Hidden | QDir::System);
  }

 private:
  bool m_mounted = false;
};

// What the FIFO at `path` receives within a bound; empty when nothing came.
class FifoReader {
 public:
  explicit FifoReader(const std::string& path) {
    EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
    // O_NONBLOCK opens the read end at once although no writer exists yet; the program's own open
    // for writing then finds a reader and does not block.
    m_fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  }
  ~FifoReader() { ::close(m_fd); }
  std::string receive() {
    std::string got;
    for (;;) {
      pollfd p{m_fd, POLLIN, 0};
      // Each wait lasts at most 30 seconds, and a time-out or an error returns what has arrived so
      // far. On Linux a FIFO that has had no writer yet reports no hang-up, so a slow start of the
      // program is waited for.
      if (::poll(&p, 1, 30000) <= 0) return got;
      char buf[512];
      const ssize_t n = ::read(m_fd, buf, sizeof buf);
      if (n <= 0) return got;  // the writer closed
      got.append(buf, static_cast<size_t>(n));
    }
  }

 private:
  int m_fd = -1;
};

}  // namespace

// Folders whose names the Exec line must quote or escape.
TEST_F(Autostart, OnTwiceLeavesOneValidEntryThatStartsTheProgram) {
  const std::string folders[] = {"Marker with space", "dollar $HOME", "quote \" and `tick`", "back\\slash"};
  int n = 0;
  for (const std::string& folder : folders) {
    SCOPED_TRACE(folder);
    // A new name for each round, since mkfifo fails where a file exists.
    const std::string fifo = dir() / ("fifo" + std::to_string(n++));
    FifoReader reader(fifo);
    const AutostartEntry entry(markerProgram(folder, fifo));
    ASSERT_TRUE(entry.setEnabled(true));
    // The second call must replace the entry, leaving neither a second file nor a temporary one.
    ASSERT_TRUE(entry.setEnabled(true));
    EXPECT_EQ(entries(autostartDir()), QStringList{"twinsift.desktop"});
    EXPECT_TRUE(AutostartEntry::isEnabled());
    const std::string text = test::readFile(autostartPath());
    for (const char* line : {"[Desktop Entry]\n", "Type=Application\n", "Name=Twinsift\n", "X-GNOME-Autostart-enabled=true\n"})
      EXPECT_NE(text.find(line), std::string::npos) << line;

    const auto valid = test::run({"desktop-file-validate", autostartPath()});
    EXPECT_EQ(valid.exitCode, 0) << valid.out << valid.err;
    EXPECT_EQ(valid.out.find("error"), std::string::npos) << valid.out;

    const auto launch = test::run({"gio", "launch", autostartPath()});
    EXPECT_EQ(launch.exitCode, 0) << launch.err;
    // gio may return before the program has run, so the waiting happens here. A path wrongly
    // quoted or expanded would start nothing or report a different name.
    EXPECT_EQ(reader.receive(), entry.program());
  }
}

TEST_F(Autostart, OffRemovesTheEntryOrHidesTheSystemWideOne) {
  const AutostartEntry entry(dir().write("bin/twinsift", ""));
  EXPECT_TRUE(entry.setEnabled(false));  // nothing to withdraw
  ASSERT_TRUE(entry.setEnabled(true));
  ASSERT_TRUE(entry.setEnabled(false));
  EXPECT_FALSE(test::exists(autostartPath()));
  EXPECT_FALSE(AutostartEntry::isEnabled());

  // An entry for every user in $XDG_CONFIG_DIRS: the user's own overrides it.
  std::string systemText;
  // entryText only fills the string, so the same text can be placed in the system-wide folder.
  ASSERT_TRUE(AutostartEntry::entryText(entry.program(), false, &systemText));
  dir().write("xdg/autostart/twinsift.desktop", systemText);
  EXPECT_TRUE(AutostartEntry::isEnabled());
  // With no user entry the system-wide one would stay in force, so switching off has to write a
  // file here instead of deleting one.
  ASSERT_TRUE(entry.setEnabled(false));
  const std::string hidden = test::readFile(autostartPath());
  EXPECT_NE(hidden.find("\nHidden=true\n"), std::string::npos) << hidden;
  const auto valid = test::run({"desktop-file-validate", autostartPath()});
  EXPECT_EQ(valid.exitCode, 0) << valid.out << valid.err;
  EXPECT_FALSE(AutostartEntry::isEnabled());
  // Switching on again replaces the hiding entry, so no Hidden line may remain.
  ASSERT_TRUE(entry.setEnabled(true));
  EXPECT_EQ(test::readFile(autostartPath()).find("Hidden="), std::string::npos);
  EXPECT_TRUE(AutostartEntry::isEnabled());
}

TEST_F(Autostart, APathAnEntryCannotHoldIsRefused) {
  // A newline would end the Exec line, 0xE9 alone is not UTF-8, a relative path depends on the
  // working folder, and a percent sign introduces field codes in Exec.
  for (const std::string& program : {std::string("/opt/two\nlines"), std::string("/opt/caf\xe9"), std::string("relative"),
                                      std::string("/opt/100%/twinsift")}) {
    std::string error;
    EXPECT_FALSE(AutostartEntry(program).setEnabled(true, &error)) << program;
    EXPECT_FALSE(error.empty());
    // The refusal comes before anything is written, so no partial entry is left.
    EXPECT_FALSE(test::exists(autostartPath()));
  }
}

TEST_F(Autostart, LoginBoxShowsWhetherTheEntryIsInForce) {
  const AutostartEntry entry(dir().write("bin/twinsift", ""));
  // The store claims the login start is on while no entry exists. The pane must go by the entry,
  // show the box off and correct the stored 1 to 0.
  UserDefaults::standardUserDefaults().setInteger(keys::kLoginCheck, 1);  // but no entry
  prefs::PreferenceViewController pane(entry);
  pane.view()->show();
  QCheckBox* box = pane.checkBoxBtn();
  EXPECT_FALSE(box->isChecked());
  EXPECT_EQ(UserDefaults::standardUserDefaults().integerForKey(keys::kLoginCheck), 0);

  QTest::mouseClick(box, Qt::LeftButton);
  EXPECT_TRUE(box->isChecked());
  EXPECT_TRUE(test::exists(autostartPath()));
  EXPECT_EQ(UserDefaults::standardUserDefaults().integerForKey(keys::kLoginCheck), 1);
  QTest::mouseClick(box, Qt::LeftButton);
  EXPECT_FALSE(box->isChecked());
  EXPECT_FALSE(test::exists(autostartPath()));
  EXPECT_EQ(UserDefaults::standardUserDefaults().integerForKey(keys::kLoginCheck), 0);
  EXPECT_EQ(pane.loginAlert(), nullptr);
}

// Either way, a change that cannot be written leaves the box and
// "LoginCheck" as the session will act, and says so.
TEST_F(Autostart, AFolderThatCannotBeWrittenAlertsAndPutsTheBoxBack) {
  for (const bool wasOn : {false, true}) {
    SCOPED_TRACE(wasOn);
    // The framework has already run SetUp once. Tearing down and setting up again gives each round
    // a new fixture without the last one's mount or mode, and the framework's final TearDown
    // matches the last SetUp.
    TearDown();
    SetUp();
    const AutostartEntry entry(dir().write("bin/twinsift", ""));
    // Locked before the pane is built, so that the pane loads the state it will be unable to
    // change.
    lockAutostartFolder(entry, wasOn);
    prefs::PreferenceViewController pane(entry);
    pane.view()->show();
    QCheckBox* box = pane.checkBoxBtn();
    ASSERT_EQ(box->isChecked(), wasOn);
    test::LogCapture log;
    QTest::mouseClick(box, Qt::LeftButton);
    // The click itself toggles the box, so the pane has to set it back after the write fails.
    EXPECT_EQ(box->isChecked(), wasOn);
    EXPECT_EQ(UserDefaults::standardUserDefaults().integerForKey(keys::kLoginCheck), wasOn ? 1 : 0);
    EXPECT_EQ(AutostartEntry::isEnabled(), wasOn);
    EXPECT_TRUE(log.contains("Registry login item failed!!!"));
    ASSERT_NE(pane.loginAlert(), nullptr);
    EXPECT_TRUE(pane.loginAlert()->isVisible());
    EXPECT_EQ(pane.loginAlert()->text(), "Twinsift could not change whether it starts at login.");
    EXPECT_NE(pane.loginAlert()->informativeText().indexOf("autostart"), -1)
        << pane.loginAlert()->informativeText().toStdString();
  }
}
