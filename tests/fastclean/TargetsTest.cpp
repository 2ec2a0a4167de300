// SPDX-License-Identifier: GPL-3.0-or-later
// The settings record, which targets it selects and in what order, and the
// rules of each target.
#include <gtest/gtest.h>

#include "fastclean/CleanFixture.h"
#include "fastclean/CleanTargets.h"
#include "fastclean/UtilityFunctionOfData.h"
#include "settings/DefaultsKeys.h"
#include "support/FreshSettings.h"

using namespace twinsift;
using fastclean::CleanAction;
using fastclean::CleanRoot;
using fastclean::CleanTargets;
using fastclean::SettingItems;
using fastclean::UtilityFunctionOfData;

namespace {

// Follows a cleaning choice from the stored defaults to the verdict on a single entry. The
// defaults are read into a settings record, the record picks root folders in the order of the
// target table, and the target of a given kind then decides about paths below its root. Helpers in
// the fixture read the record anew on each call, so a test changes a default and simply asks
// again. The rule test needs no settings at all and puts its questions to the targets directly.
class Selection : public test::CleanFixture {
 protected:
  // gtest builds a fixture object per test, so a new in-memory backend is made each time, and keys
  // set by one test do not reach the next through it.
  test::FreshSettings m_settings{std::make_shared<platform::MemoryDefaultsBackend>()};

  // The record is read again here, which is how a default changed a line earlier shows up in the
  // result. The function appends to the list it is given, so the list starts out empty. `items`
  // keeps ownership and must live until the call returns, since a bare pointer is passed.
  std::vector<CleanRoot> folders() {
    std::vector<CleanRoot> list;
    auto items = UtilityFunctionOfData::getMyData().readerTxtForSettingValue();
    CleanTargets::appendSelectedFolders(items.get(), list);
    return list;
  }
  // Order and duplicates are kept, so comparing the result with a vector checks the sequence of
  // folders as well as their presence.
  std::vector<std::string> paths() {
    std::vector<std::string> out;
    for (const auto& r : folders()) out.push_back(r.path);
    return out;
  }
};

// Values in the record are optional text, not numbers: the error value is compared as "0.100000"
// and a switch as "0" or "1".
TEST_F(Selection, TheRecordIsFilledFromTheDefaults) {
  auto items = UtilityFunctionOfData::getMyData().readerTxtForSettingValue();
  ASSERT_TRUE(items);
  EXPECT_EQ(items->errorValue, "0.100000");
  // No value is different from "0": it must also stay out of the archive below.
  EXPECT_EQ(items->graphic, std::nullopt);
  EXPECT_EQ(items->digital, "0");
  EXPECT_EQ(items->systemCaches, "1");
  EXPECT_EQ(items->userCaches, "1");
  EXPECT_EQ(items->systemLogs, "1");
  EXPECT_EQ(items->userLogs, "1");
  EXPECT_EQ(items->userTrash, "0");
  EXPECT_EQ(items->downloads, "0");
  // Archived under its keys and back; nil stays nil.
  auto archived = items->archive();
  // Archive keys are not the member names: systemCaches is stored under "SystemCache" and
  // systemLogs under "SystemLog". Renaming either side must leave these strings alone.
  EXPECT_EQ(archived.at("SystemCache"), "1");
  EXPECT_EQ(archived.at("SystemLog"), "1");
  EXPECT_EQ(archived.at("Downloads"), "0");
  // at() would throw for a missing key, so its absence is checked with count().
  EXPECT_EQ(archived.count("Graphic"), 0u);
  EXPECT_EQ(SettingItems::fromArchive(archived), *items);
}

TEST_F(Selection, TargetsInTheTablesOrderWhenTheirValueIsExactlyOne) {
  const std::string h = m_home.path();
  // The defaults: both caches and both logs.
  EXPECT_EQ(paths(), (std::vector<std::string>{m_sys / "cache", h + "/.cache", m_sys / "log",
                                               h + "/.local/state/log", h + "/.local/share/xorg"}));
  auto& d = platform::UserDefaults::standardUserDefaults();
  for (const char* key : {settings::keys::kSystemCaches, settings::keys::kUserCaches, settings::keys::kSystemLogs,
                          settings::keys::kUserLogs, settings::keys::kUserTrash, settings::keys::kUserDownloads})
    d.setInteger(key, 1);
  // Six settings give seven folders, because the user logs stand for two: .local/state/log and
  // .local/share/xorg.
  EXPECT_EQ(paths(), (std::vector<std::string>{m_sys / "cache", h + "/.cache", m_sys / "log",
                                               h + "/.local/state/log", h + "/.local/share/xorg",
                                               h + "/.local/share/Trash", h + "/Downloads"}));
  // Kinds run parallel to the paths above. Kind 3 appears twice, for the two user log folders.
  std::vector<int> kinds;
  for (const auto& r : folders()) kinds.push_back(r.kind);
  EXPECT_EQ(kinds, (std::vector<int>{0, 1, 2, 3, 3, 4, 5}));

  // 2, "true" stored as text after a restart (reads 1) and nothing selected.
  d.setInteger(settings::keys::kSystemCaches, 2);
  d.setString(settings::keys::kUserCaches, "true");
  d.setBool(settings::keys::kSystemLogs, false);
  for (const char* key : {settings::keys::kUserLogs, settings::keys::kUserTrash, settings::keys::kUserDownloads})
    d.setInteger(key, 0);
  // System caches hold 2 and drop out, so a test for "not zero" instead of "exactly one" would
  // fail here. The text "true" counts as one and keeps .cache in the list.
  EXPECT_EQ(paths(), (std::vector<std::string>{h + "/.cache"}));
  d.setInteger(settings::keys::kUserCaches, 0);
  EXPECT_TRUE(paths().empty());

  // No record: the list stays as it was, and the log says so.
  test::LogCapture log;
  // One entry is put in beforehand, so a call that cleared the list would be noticed as well as
  // one that added to it.
  std::vector<CleanRoot> list = {{5, "/kept", 0}};
  CleanTargets::appendSelectedFolders(nullptr, list);
  EXPECT_EQ(list.size(), 1u);
  EXPECT_TRUE(log.contains("settingItems is nil."));
}

// Nothing is created on disk here: a rule gets the path as text together with a flag that says
// whether it is a folder.
TEST(CleanTargetRules, EachTargetTakesOnlyWhatItMay) {
  // Neighbouring rows mark where a rule ends. For kind 2, messages-20240101 is taken but
  // messages-2024 kept, and system@00061a-0002.journal is taken but system.journal kept. Change a
  // rule together with the rows on both sides of its edge.
  struct Row {
    int kind;
    // Relative to the root folder of the target, without a leading slash: "apt/archives" lies
    // below the system cache folder.
    const char* relative;
    bool folder;
    // Enter is the answer for a folder whose contents are judged one by one. "apt/archives" is
    // entered, then a .deb in it is taken and its lock file kept.
    CleanAction action;
  } rows[] = {
      // system caches: what apt-get clean removes, man pages, font caches
      {0, "apt/archives/bash_5.2_amd64.deb", false, CleanAction::Take},
      {0, "apt/archives/partial/x.deb.FAILED", false, CleanAction::Take},
      {0, "apt/archives/lock", false, CleanAction::Keep},
      {0, "apt/pkgcache.bin", false, CleanAction::Take},
      {0, "apt/archives", true, CleanAction::Enter},
      {0, "man", true, CleanAction::Enter},
      {0, "man/index.db", false, CleanAction::Take},
      {0, "man/cat1", true, CleanAction::Take},
      {0, "man/pl/index.db", false, CleanAction::Take},
      {0, "man/pl/cat8", true, CleanAction::Take},
      {0, "man/CACHEDIR.TAG", false, CleanAction::Keep},
      {0, "man/pl/CACHEDIR.TAG", false, CleanAction::Keep},
      {0, "fontconfig/0f1b-le64.cache-7", false, CleanAction::Take},
      {0, "fontconfig/CACHEDIR.TAG", false, CleanAction::Keep},
      {0, "debconf", true, CleanAction::Keep},
      {0, "debconf/config.dat", false, CleanAction::Keep},
      {0, "private", true, CleanAction::Keep},
      {0, "ldconfig", true, CleanAction::Keep},
      {0, "PackageKit", true, CleanAction::Keep},
      {0, "stray.deb", false, CleanAction::Keep},
      // user caches: all but the browsers', input methods' and ours
      {1, "thumbnails", true, CleanAction::Take},
      {1, "some-file", false, CleanAction::Take},
      {1, "doc", true, CleanAction::Keep},
      {1, "mozilla", true, CleanAction::Keep},
      {1, "google-chrome", true, CleanAction::Keep},
      {1, "chromium", true, CleanAction::Keep},
      {1, "evolution", true, CleanAction::Keep},
      {1, "ibus", true, CleanAction::Keep},
      {1, "Twinsift", true, CleanAction::Keep},
      {1, "obexd", true, CleanAction::Keep},
      {1, "gnome-control-center", true, CleanAction::Keep},
      {1, "wallpaper", true, CleanAction::Keep},
      // system logs: rotated ones two levels deep, archived journals
      {2, "syslog.1", false, CleanAction::Take},
      {2, "syslog.2.gz", false, CleanAction::Take},
      {2, "kern.log.3.xz", false, CleanAction::Take},
      {2, "Xorg.0.log.old", false, CleanAction::Take},
      {2, "messages-20240101", false, CleanAction::Take},
      {2, "apt/history.log.1.gz", false, CleanAction::Take},
      {2, "apt/eipp.log.xz", false, CleanAction::Keep},  // apt's current planner log
      {2, "apt/eipp.log.1.xz", false, CleanAction::Take},
      {2, "journal/0123abc/system@00061a-0002.journal", false, CleanAction::Take},
      {2, "journal/0123abc/user-1000@x.journal", false, CleanAction::Take},
      {2, "journal/0123abc/system.journal~", false, CleanAction::Take},
      {2, "syslog", false, CleanAction::Keep},
      {2, "dpkg.log", false, CleanAction::Keep},
      {2, "wtmp", false, CleanAction::Keep},
      {2, "btmp", false, CleanAction::Keep},
      {2, "lastlog", false, CleanAction::Keep},
      {2, "faillog", false, CleanAction::Keep},
      {2, "journal/0123abc/system.journal", false, CleanAction::Keep},
      {2, "journal/0123abc/user-1000.journal", false, CleanAction::Keep},
      {2, "apt/history.log", false, CleanAction::Keep},
      {2, "apt", true, CleanAction::Enter},
      {2, "journal", true, CleanAction::Enter},
      {2, "apt/deeper", true, CleanAction::Keep},
      {2, "apt/deeper.1", true, CleanAction::Keep},
      {2, "messages-2024", false, CleanAction::Keep},
      // trash: what it holds, not its folders
      {4, "files", true, CleanAction::Enter},
      {4, "info", true, CleanAction::Enter},
      {4, "expunged", true, CleanAction::Enter},
      {4, "files/old folder", true, CleanAction::Take},
      {4, "info/old folder.trashinfo", false, CleanAction::Take},
      {4, "directorysizes", false, CleanAction::Take},
      {4, "other", false, CleanAction::Keep},
      // user logs and downloads: everything
      {3, "session.log", false, CleanAction::Take},
      {5, "film.iso", false, CleanAction::Take},
      {5, "project", true, CleanAction::Take},
  };
  for (const Row& r : rows) {
    // The pointer is used unchecked, so a row may name only kinds found in the table. EXPECT lets
    // the loop go on after a wrong row, and the message tells which one it was.
    EXPECT_EQ(CleanTargets::targetOfKind(r.kind)->decide(r.relative, r.folder), r.action)
        << "kind " << r.kind << ": " << r.relative;
  }
  // Only the user targets remove folders; each target has its command-line name.
  std::vector<std::string> names;
  // Must stay a reference: the address of `t` is compared below, and a copy would have another
  // one.
  for (const auto& t : CleanTargets::table()) {
    names.push_back(t.name);
    // For kinds 0 and 2, the system caches and system logs, the answer must be false, for the user
    // targets true.
    EXPECT_EQ(t.removesFolders(), t.kind != 0 && t.kind != 2) << t.name;
    // The lookup has to return the table's own entry, not an equal copy.
    EXPECT_EQ(CleanTargets::targetNamed(t.name), &t);
  }
  // These are the words typed on the command line, so a renamed or reordered entry shows up here.
  EXPECT_EQ(names, (std::vector<std::string>{"system-caches", "user-caches", "system-logs", "user-logs", "trash",
                                             "downloads"}));
}

}  // namespace
