// SPDX-License-Identifier: GPL-3.0-or-later
// The trash on real files: what the desktop's own trash (gvfs, on a private
// session bus) lists after a move, the trash at the top of a second volume,
// and the trash folders planted by someone else that must not be used.
#include "removal/Trash.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>

#include "removal/FolderStack.h"
#include "support/TestSupport.h"

using twinsift::removal::ItemIdentity;
using twinsift::removal::RemovalOutcome;
using twinsift::removal::Trash;
using twinsift::test::exists;
using twinsift::test::readFile;
using twinsift::test::run;
using twinsift::test::TempDir;
using Status = RemovalOutcome::Status;

namespace {

constexpr uid_t kNobody = 65534;

ItemIdentity seen(const std::string& path) {
  struct stat st;
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return ItemIdentity::of(st);
}

// The entries of a trash read as its readers do: each info/NAME.trashinfo
// whose files/NAME exists, the [Trash Info] group's Path unescaped, a
// relative one taken from `topdir`. Name -> original path.
std::map<std::string, std::string> readTrash(const std::string& trash, const std::string& topdir) {
  std::map<std::string, std::string> out;
  twinsift::removal::Fd info;
  std::vector<std::string> names;
  if (twinsift::removal::openFolderPath(trash + "/info", info) != 0 || twinsift::removal::listFolder(info.get(), names))
    return out;
  for (const std::string& n : names) {
    const std::string suffix = ".trashinfo";
    if (n.size() <= suffix.size() || n.compare(n.size() - suffix.size(), suffix.size(), suffix) != 0) continue;
    const std::string entry = n.substr(0, n.size() - suffix.size());
    if (!exists(trash + "/files/" + entry)) continue;
    const std::string text = readFile(trash + "/info/" + n);
    if (text.rfind("[Trash Info]\n", 0) != 0) continue;
    const size_t at = text.find("\nPath=");
    const size_t date = text.find("\nDeletionDate=");
    if (at == std::string::npos || date == std::string::npos) continue;
    std::string path;
    if (!Trash::decodePath(text.substr(at + 6, text.find('\n', at + 1) - at - 6), path)) continue;
    out[entry] = path[0] == '/' ? path : topdir + "/" + path;
  }
  return out;
}

// How `gio list` prints a byte-string attribute: bytes outside printable
// ASCII as \xNN.
std::string gioEscaped(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c < 0x20 || c >= 0x7f || c == '\\') {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// A session bus of its own whose services start on demand (gvfs), with the
// given environment; ended with everything it started.
class SessionBus {
 public:
  SessionBus(const TempDir& dir, const std::vector<std::string>& env) : m_env(env) {
    const std::string conf = dir.write(
        "session.conf",
        "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
        "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
        "<busconfig><type>session</type><listen>unix:path=" + dir / "bus" +
            "</listen><auth>EXTERNAL</auth><standard_session_servicedirs/>"
            "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
            "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
    // --fork returns once the bus listens.
    auto r = run({"dbus-daemon", "--fork", "--print-pid=1", "--config-file=" + conf}, env);
    if (r.exitCode == 0) m_pid = std::atoi(r.out.c_str());
    m_env.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + dir / "bus");
  }
  ~SessionBus() {
    if (m_pid > 0) ::kill(m_pid, SIGTERM);  // its services end with their bus
  }
  bool started() const { return m_pid > 0; }
  const std::vector<std::string>& env() const { return m_env; }

 private:
  pid_t m_pid = -1;
  std::vector<std::string> m_env;
};

TEST(Trash, EncodesEveryByteButTheSafeOnes) {
  const std::string raw = "/a b/%25/caf\xc3\xa9/\xff\x01~x-_.";
  EXPECT_EQ(Trash::encodePath(raw), "/a%20b/%2525/caf%C3%A9/%FF%01~x-_.");
  std::string back;
  ASSERT_TRUE(Trash::decodePath(Trash::encodePath(raw), back));
  EXPECT_EQ(back, raw);
  EXPECT_FALSE(Trash::decodePath("%G1", back));
  EXPECT_FALSE(Trash::decodePath("ab%2", back));
}

TEST(Trash, TheHomeTrashListsTheItemsWithTheirOriginalPaths) {
  TempDir root;
  const std::string data = root.mkdir("data");
  const Trash::Options options{data};
  const std::string plain = root.write("docs/a b%.txt", "one");
  const std::string odd = root.write("docs/f\xff\xfe.bin", "two");
  const std::string folder = root.mkdir("docs/album");
  root.write("docs/album/track", std::string(10000, 't'));
  const std::string again = root.write("other/a b%.txt", "three");  // the same name once more

  for (const std::string& path : {plain, odd, folder, again}) {
    std::string where;
    const RemovalOutcome r = Trash::moveToTrash(path, seen(path), &where, options);
    ASSERT_EQ(r.status, Status::Removed) << path << ": " << r.describe();
    EXPECT_FALSE(exists(path));
    EXPECT_TRUE(exists(where)) << where;
    EXPECT_EQ(r.freed, 0u);  // the volume gets the space back only when the trash is emptied
  }
  const std::string trash = data + "/Trash";
  const auto entries = readTrash(trash, "");
  const std::map<std::string, std::string> expected = {
      {"a b%.txt", plain}, {"f\xff\xfe.bin", odd}, {"album", folder}, {"a b%.txt.2", again}};
  EXPECT_EQ(entries, expected);
  EXPECT_NE(readFile(trash + "/info/f\xff\xfe.bin.trashinfo").find("Path=" + root.path() + "/docs/f%FF%FE.bin\n"),
            std::string::npos);
  EXPECT_EQ(readFile(trash + "/files/album/track"), std::string(10000, 't'));
  // The folder's line: its disk use, the .trashinfo's time, its name.
  struct stat info;
  ASSERT_EQ(::stat((trash + "/info/album.trashinfo").c_str(), &info), 0);
  const std::string sizes = readFile(trash + "/directorysizes");
  const std::string du = run({"du", "-s", "-B1", trash + "/files/album"}).out;
  EXPECT_EQ(sizes, du.substr(0, du.find('\t')) + " " + std::to_string(info.st_mtim.tv_sec) + " album\n");

  // What the desktop's trash shows: gvfs on a bus of its own, with this data folder.
  SessionBus bus(root, {"XDG_DATA_HOME=" + data, "HOME=" + root.path(), "GIO_USE_VFS=gvfs"});
  if (!bus.started() || run({"sh", "-c", "command -v gio && test -x /usr/libexec/gvfsd-trash"}).exitCode != 0)
    GTEST_SKIP() << "no dbus-daemon, gio or gvfs here: the trash was checked by its files only";
  const auto listed = run({"gio", "list", "-a", "trash::orig-path", "trash://"}, bus.env());
  ASSERT_EQ(listed.exitCode, 0) << listed.err;
  EXPECT_EQ(std::count(listed.out.begin(), listed.out.end(), '\n'), 4) << listed.out;
  for (const auto& [name, path] : expected)
    EXPECT_NE(listed.out.find("trash::orig-path=" + gioEscaped(path) + "\n"), std::string::npos) << listed.out;
  // And restores them from there, to where they were. (gio's own restore
  // writes a name that is not UTF-8 as its escaped text, also for what gio
  // itself trashed: that one is left to the file manager.)
  for (const char* uri : {"trash:///a%20b%25.txt", "trash:///album"}) {
    const auto restored = run({"gio", "trash", "--restore", uri}, bus.env());
    EXPECT_EQ(restored.exitCode, 0) << uri << ": " << restored.err;
  }
  EXPECT_EQ(readFile(plain), "one");
  EXPECT_EQ(readFile(folder + "/track"), std::string(10000, 't'));
}

TEST(Trash, AnItemThatChangedStaysAndLeavesNoTrace) {
  TempDir root;
  const std::string data = root.mkdir("data");
  const std::string path = root.write("f.txt", "before");
  const ItemIdentity before = seen(path);
  ::unlink(path.c_str());
  root.write("f.txt", "after, and longer");
  const RemovalOutcome r = Trash::moveToTrash(path, before, nullptr, {data});
  EXPECT_EQ(r.status, Status::Skipped) << r.describe();
  EXPECT_EQ(readFile(path), "after, and longer");
  EXPECT_TRUE(readTrash(data + "/Trash", "").empty());
  EXPECT_FALSE(exists(data + "/Trash/info/f.txt.trashinfo"));
}

// A second volume: its own trash at its top, with the checks of the shared
// .Trash folder and of this user's .Trash-$uid.
class VolumeTrash : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!twinsift::test::isRoot()) GTEST_SKIP() << "a second volume needs a tmpfs mount (root)";
    vol = root.mkdir("vol");
    ASSERT_EQ(::mount("tmpfs", vol.c_str(), "tmpfs", 0, "size=4m"), 0);
    mounted = true;
    data = root.mkdir("data");  // the home trash is on another file system
  }
  void TearDown() override {
    if (mounted) ::umount2(vol.c_str(), MNT_DETACH);
  }
  TempDir root;
  std::string vol, data;
  bool mounted = false;
};

TEST_F(VolumeTrash, AnItemGoesToTheTrashAtTheTopOfItsVolumeWithARelativePath) {
  const std::string path = root.write("vol/sub/x\xff.txt", "x");
  std::string where;
  const RemovalOutcome r = Trash::moveToTrash(path, seen(path), &where, {data});
  ASSERT_EQ(r.status, Status::Removed) << r.describe();
  const std::string trash = vol + "/.Trash-0";
  EXPECT_EQ(where, trash + "/files/x\xff.txt");
  struct stat st;
  ASSERT_EQ(::lstat(trash.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  EXPECT_NE(readFile(trash + "/info/x\xff.txt.trashinfo").find("\nPath=sub/x%FF.txt\n"), std::string::npos);
  EXPECT_EQ(readTrash(trash, vol), (std::map<std::string, std::string>{{"x\xff.txt", path}}));
  EXPECT_FALSE(exists(data + "/Trash/files"));
}

TEST_F(VolumeTrash, PlantedTrashFoldersAreRefused) {
  struct Row {
    const char* what;
    std::function<void()> plant;
    const char* trash;  // where the item must go, "" = nowhere (it stays)
  } rows[] = {
      {".Trash is a link of another user to a folder open to all",
       [&] {
         const std::string other = root.mkdir("vol/elsewhere");
         ::chmod(other.c_str(), 01777);
         ::chown(other.c_str(), kNobody, kNobody);
         ASSERT_EQ(::symlink("elsewhere", (vol + "/.Trash").c_str()), 0);
         ASSERT_EQ(::lchown((vol + "/.Trash").c_str(), kNobody, kNobody), 0);
       },
       ".Trash-0"},
      {".Trash without the sticky bit",
       [&] { ::chmod(root.mkdir("vol/.Trash").c_str(), 0777); },
       ".Trash-0"},
      {".Trash/0 owned by another user",
       [&] {
         ::chmod(root.mkdir("vol/.Trash").c_str(), 01777);
         ::chown(root.mkdir("vol/.Trash/0").c_str(), kNobody, kNobody);
       },
       ".Trash-0"},
      {".Trash/0 a link",
       [&] {
         ::chmod(root.mkdir("vol/.Trash").c_str(), 01777);
         root.mkdir("vol/mine");
         ASSERT_EQ(::symlink("../mine", (vol + "/.Trash/0").c_str()), 0);
       },
       ".Trash-0"},
      {"a sound .Trash", [&] { ::chmod(root.mkdir("vol/.Trash").c_str(), 01777); }, ".Trash/0"},
      {".Trash-0 a link", [&] { ASSERT_EQ(::symlink("/tmp", (vol + "/.Trash-0").c_str()), 0); }, ""},
      {".Trash-0 owned by another user",
       [&] { ::chown(root.mkdir("vol/.Trash-0").c_str(), kNobody, kNobody); },
       ""},
      {".Trash-0 writable by others", [&] { ::chmod(root.mkdir("vol/.Trash-0").c_str(), 0777); }, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ASSERT_EQ(run({"sh", "-c", "rm -rf \"$0\"/* \"$0\"/.[!.]*", vol}).exitCode, 0);
    row.plant();
    const std::string path = root.write("vol/f.txt", "f");
    const RemovalOutcome r = Trash::moveToTrash(path, seen(path), nullptr, {data});
    if (*row.trash) {
      ASSERT_EQ(r.status, Status::Removed) << r.describe();
      EXPECT_EQ(readTrash(vol + "/" + row.trash, vol), (std::map<std::string, std::string>{{"f.txt", path}}));
    } else {
      EXPECT_EQ(r.status, Status::NotRemoved) << r.describe();
      EXPECT_EQ(readFile(path), "f");
    }
    for (const char* planted : {"/elsewhere", "/mine"}) {
      if (exists(vol + planted)) {
        EXPECT_EQ(run({"find", vol + planted, "-mindepth", "1"}).out, "");  // nothing went there
      }
    }
  }
}

}  // namespace
