// SPDX-License-Identifier: GPL-3.0-or-later
// Scan and deletion on real files: fixture system folders, a temporary home
// with its XDG folders, mounts and other users' links (as root).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <set>

#include "fastclean/CleanFixture.h"

using namespace twinsift;
using fastclean::CleanSummary;
using test::exists;
using test::readFile;

namespace {

namespace notes = fastclean::notes;

// Disk space rather than file length: st_blocks counts units of 512 bytes, so a 5000-byte file on
// a file system with 4 KiB blocks gives 16 * 512 = 8192. A missing path gives 0, so tests have to
// measure before the clean removes the file.
uint64_t allocated(const std::string& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_blocks) * 512 : 0;
}

// Permission, set-id and sticky bits, without following a link at `p` itself. A path that cannot
// be read gives 0.
mode_t modeOf(const std::string& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Drops order and duplicates, so a comparison through it does not notice a path planned twice; the
// fileCount checks beside it do.
std::set<std::string> asSet(const std::vector<std::string>& v) { return {v.begin(), v.end()}; }

// A child process that holds `path` open until destroyed.
class HeldOpen {
 public:
  // The child is a shell that blocks in `read` on the pipe, with `path` open as its descriptor 3.
  // It has to be another process, so that the file is in use by someone other than the one doing
  // the clean.
  explicit HeldOpen(const std::string& path) {
    int p[2];
    // O_CLOEXEC keeps the child from inheriting the pipe's write end. If it had its own copy,
    // closing ours would never give it an end of file and the destructor would hang. The adddup2
    // copy on descriptor 0 does not carry the flag.
    EXPECT_EQ(::pipe2(p, O_CLOEXEC), 0);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, p[0], 0);  // first: the pipe may be descriptor 3
    posix_spawn_file_actions_addopen(&fa, 3, path.c_str(), O_RDONLY, 0);
    // posix_spawn returns once the child runs the shell, its files open.
    EXPECT_EQ(test::spawn(&m_pid, {"sh", "-c", "read x"}, {}, &fa), 0);
    posix_spawn_file_actions_destroy(&fa);
    ::close(p[0]);
    m_stdin = p[1];
  }
  // Closing the write end ends the shell's `read`, and with it the shell. Waiting for it means the
  // file is no longer held once the destructor returns.
  ~HeldOpen() {
    ::close(m_stdin);
    int status;
    ::waitpid(m_pid, &status, 0);
  }

 private:
  pid_t m_pid = -1;
  int m_stdin = -1;
};

// A child process that holds a write lock on `path` (as dpkg and apt lock
// theirs) until destroyed.
class HeldLock {
 public:
  // Record locks taken with fcntl belong to a process and do not conflict within it, so the lock
  // must sit in a child for the clean to run into it.
  explicit HeldLock(const std::string& path) {
    // The `ready` pipe reports the child's result to the parent; `release` keeps the child blocked
    // until the parent closes its end.
    int ready[2], release[2];
    EXPECT_EQ(::pipe(ready), 0);
    EXPECT_EQ(::pipe(release), 0);
    // One test forks from the queue's worker thread. The child therefore keeps to plain system
    // calls and leaves with _exit, so it neither needs locks another thread may hold nor flushes
    // the parent's buffers.
    m_pid = ::fork();
    if (m_pid == 0) {
      ::close(ready[0]);
      ::close(release[1]);
      int fd = ::open(path.c_str(), O_RDWR | O_CREAT, 0640);
      // Zeroed, so l_start and l_len are 0, which together with SEEK_SET means the whole file.
      struct flock fl {};
      fl.l_type = F_WRLCK;
      fl.l_whence = SEEK_SET;
      char c = (fd >= 0 && ::fcntl(fd, F_SETLK, &fl) == 0) ? 'y' : 'n';
      (void)!::write(ready[1], &c, 1);
      (void)!::read(release[0], &c, 1);
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    char c = 0;
    // Blocks until the child has tried to lock, so the lock is in place when the constructor
    // returns. An 'n' means that open or fcntl failed.
    EXPECT_EQ(::read(ready[0], &c, 1), 1);
    EXPECT_EQ(c, 'y');
    ::close(ready[0]);
    m_release = release[1];
  }
  // End of file on `release` lets the child exit, which drops its lock; waitpid makes sure that
  // has happened before the test goes on.
  ~HeldLock() {
    ::close(m_release);
    int status;
    ::waitpid(m_pid, &status, 0);
  }

 private:
  pid_t m_pid = -1;
  int m_release = -1;
};

// A tmpfs on a fresh folder, unmounted when destroyed.
class Tmpfs {
 public:
  explicit Tmpfs(const std::string& at, const char* options = "size=4m") : m_at(at) {
    test::makeDirs(at);
    // Failure, for example without root, is only recorded; callers have to check ok() before they
    // rely on the mount.
    m_ok = ::mount("tmpfs", at.c_str(), "tmpfs", 0, options) == 0;
  }
  ~Tmpfs() {
    // MNT_DETACH takes the mount out of the tree even if something in it is still in use.
    if (m_ok) ::umount2(m_at.c_str(), MNT_DETACH);
  }
  bool ok() const { return m_ok; }

 private:
  std::string m_at;
  bool m_ok = false;
};

// Leaves a socket file behind: bind creates it and closing the descriptor does not remove it.
void makeSocket(const std::string& path) {
  int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  // Strictly less, so that at least one zero byte of the cleared sun_path remains to end the
  // string. A failed ASSERT here leaves only this helper, not the calling test.
  ASSERT_LT(path.size(), sizeof a.sun_path);
  std::copy(path.begin(), path.end(), a.sun_path);
  ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0) << path;
  ::close(s);
}

using Clean = test::CleanFixture;

TEST_F(Clean, SystemLogsLoseOnlyRotatedAndArchivedFiles) {
  if (!test::isRoot()) GTEST_SKIP() << "system folders belong to root";
  // Names that must survive, among them active journals and logs whose numbers are not a rotation
  // suffix, such as postgresql-15-main.log. Each file holds its own name, so the check afterwards
  // also notices changed content.
  const std::vector<std::string> live = {
      "syslog", "auth.log", "dpkg.log", "wtmp", "btmp", "lastlog", "faillog", "README", "apt/history.log",
      "journal/m1/system.journal", "journal/m1/user-1000.journal", "postgresql/postgresql-15-main.log",
      "deep/a/b.1",  // three levels down
      "private/x.log"};
  // Rotation by number, compression, `.old` and date, plus archived journals. open.1 has a
  // matching name too, but is held open below and must therefore stay.
  const std::vector<std::string> rotated = {
      "syslog.1", "syslog.2.gz", "kern.log.3.xz", "Xorg.0.log.old", "messages-20240101", "apt/history.log.1.gz",
      "postgresql/postgresql-15-main.log.1", "journal/m1/system@0001-0002.journal",
      "journal/m1/user-1000@0003.journal~", "open.1"};
  for (const auto& f : live) m_sys.write("log/" + f, "live " + f);
  for (const auto& f : rotated) m_sys.write("log/" + f, std::string(5000, 'r'));
  m_sys.mkdir("log/installer");
  // A rotated name on something that is not a regular file: it must be neither planned nor
  // removed.
  ASSERT_EQ(::mkfifo((m_sys / "log/fifo.1").c_str(), 0600), 0);
  HeldOpen held(m_sys / "log/open.1");

  std::vector<std::string> expected;
  uint64_t bytes = 0;
  for (const auto& f : rotated) {
    if (f == "open.1") continue;
    expected.push_back(m_sys / ("log/" + f));
    // Measured now, since the files are gone after the run and would count as 0.
    bytes += allocated(m_sys / ("log/" + f));
  }
  Run run = clean(rootsOf({2}));
  EXPECT_EQ(asSet(run.plannedPaths()), asSet(expected));
  EXPECT_EQ(run.plan->totalBytes, bytes);
  // Together with the set comparison above, this rules out a path planned twice.
  EXPECT_EQ(run.plan->fileCount, expected.size());
  ASSERT_TRUE(run.summary);
  EXPECT_EQ(run.summary->removedCount, expected.size());
  EXPECT_EQ(run.summary->removedBytes, bytes);
  EXPECT_EQ(run.summary->stayedCount, 0u);
  for (const auto& f : live) EXPECT_EQ(readFile(m_sys / ("log/" + f)), "live " + f) << f;
  for (const auto& p : expected) EXPECT_FALSE(exists(p)) << p;
  for (const char* f : {"open.1", "fifo.1", "installer", "apt", "journal/m1", "postgresql", "private", "deep/a"})
    EXPECT_TRUE(exists(m_sys / ("log/" + std::string(f)))) << f;
  // Kind 2 has a single root here, so one folder notification is expected.
  EXPECT_EQ(notesNamed(notes::kScanSingleFolder), 1u);
  for (const auto& n : m_lastNotes) {
    if (n.name != notes::kScanOperationFinish) continue;
    // The finish notification must carry the same totals as the plan.
    EXPECT_EQ(n.size, bytes);
    EXPECT_EQ(n.count, expected.size());
  }
  EXPECT_EQ(notesNamed(notes::kScanOperationFinish), 1u);
  EXPECT_EQ(notesNamed(notes::kDeleteFileSuccess), expected.size());
  EXPECT_EQ(notesNamed(notes::kFastCleanFinish), 1u);
}

TEST_F(Clean, SystemCachesKeepDebconfAndEveryFolderAndWaitForThePackageManager) {
  if (!test::isRoot()) GTEST_SKIP() << "system folders belong to root";
  // Files that must stay although they lie in the cache folder. stray.deb sits at the top rather
  // than under apt/archives, and the CACHEDIR.TAG files lie right beside cache files that go.
  const std::vector<std::string> keep = {
      "debconf/config.dat", "debconf/templates.dat", "private/svc/x", "ldconfig/aux-cache", "apt/archives/lock",
      "fontconfig/CACHEDIR.TAG", "man/CACHEDIR.TAG", "man/de/CACHEDIR.TAG", "adduser/x", "PackageKit/y",
      "stray.deb"};
  const std::vector<std::string> take = {
      "apt/archives/a_1_amd64.deb", "apt/archives/partial/b_2_all.deb", "apt/pkgcache.bin", "man/index.db",
      "man/cat1/ls.1.gz", "man/de/cat8/x.8.gz", "fontconfig/abc-le64.cache-7"};
  // Used twice: the first clean removes the `take` files, and the lock checks need them back to
  // show that they stay.
  auto plant = [&] {
    for (const auto& f : keep) m_sys.write("cache/" + f, "keep");
    for (const auto& f : take) m_sys.write("cache/" + f, "take");
  };
  plant();
  std::set<std::string> expected;
  for (const auto& f : take) expected.insert(m_sys / ("cache/" + f));

  Run run = clean(rootsOf({0}));
  EXPECT_EQ(asSet(run.plannedPaths()), expected);
  for (const auto& f : keep) EXPECT_EQ(readFile(m_sys / ("cache/" + f)), "keep") << f;
  for (const auto& f : take) EXPECT_FALSE(exists(m_sys / ("cache/" + f))) << f;
  for (const char* f : {"apt/archives/partial", "man/cat1", "man/de/cat8", "fontconfig", "debconf"})
    EXPECT_TRUE(exists(m_sys / ("cache/" + std::string(f)))) << f;

  // While dpkg holds its lock nothing is even looked at...
  plant();
  {
    // One of the two lock files that the fixture names as package locks; the apt one is used
    // further down.
    HeldLock dpkg(m_sys / "lib/dpkg/lock-frontend");
    Run busy = clean(rootsOf({0}));
    EXPECT_TRUE(busy.plan->items.empty());
    // The refusal must be reported as exactly one problem, not passed off as an empty cache.
    ASSERT_EQ(busy.plan->problems.size(), 1u);
    EXPECT_NE(busy.plan->problems[0].find("package manager"), std::string::npos);
  }
  for (const auto& f : take) EXPECT_TRUE(exists(m_sys / ("cache/" + f))) << f;

  // ... and when apt starts after the scan, what it found stays.
  std::unique_ptr<HeldLock> apt;
  // clean() runs this hook before it creates the deletion, so the lock is taken after the plan is
  // complete and before the first removal. That shows the deletion tests the lock again by itself.
  Run late = clean(rootsOf({0}), true, [&](const platform::Notification& n) {
    if (n.name == notes::kScanOperationFinish) apt = std::make_unique<HeldLock>(m_sys / "cache/apt/archives/lock");
  });
  apt.reset();
  ASSERT_TRUE(late.summary);
  EXPECT_EQ(late.summary->removedCount, 0u);
  // The seven planned items are reported as stayed, each one counted, rather than silently
  // dropped.
  EXPECT_EQ(late.summary->stayedCount, take.size());
  EXPECT_EQ(late.summary->stayed.at(0).reason, "the package manager is running");
  for (const auto& f : take) EXPECT_TRUE(exists(m_sys / ("cache/" + f))) << f;
}

TEST_F(Clean, UserCachesGoWithTheirEmptiedFoldersButNotTheKeptOnes) {
  const std::string c = m_home / ".cache";
  // The last entry has nothing special in its name; it stays because HeldOpen keeps it open below.
  const std::vector<std::string> kept = {"mozilla/firefox/cache2/x", "ibus/phrases", "Twinsift/own",
                                         "google-chrome/Default/x", "app/data-kept-open"};
  for (const auto& f : kept) m_home.write(".cache/" + f, "keep");
  // An empty folder that is expected to stay, unlike the empty thumbnails/large, which goes with
  // its parent.
  m_home.mkdir(".cache/doc");
  m_home.write(".cache/thumbnails/normal/a.png", std::string(3000, 'p'));
  m_home.mkdir(".cache/thumbnails/large");
  m_home.write(".cache/fontconfig/x-le64.cache-7", "f");
  m_home.write(".cache/ten", std::string(10, 't'));
  m_home.write(".cache/app/data", "d");
  // A socket is not a cache file. It and the open file beside it keep `app` from being emptied, so
  // only app/data is expected to go from there.
  makeSocket(c + "/app/sock");
  HeldOpen held(c + "/app/data-kept-open");

  const std::set<std::string> expected = {c + "/thumbnails/normal/a.png", c + "/thumbnails/normal",
                                          c + "/thumbnails/large",        c + "/thumbnails",
                                          c + "/fontconfig/x-le64.cache-7", c + "/fontconfig",
                                          c + "/ten",                     c + "/app/data"};
  // Only the four files are summed; the four folders in `expected` add nothing.
  const uint64_t bytes = allocated(c + "/thumbnails/normal/a.png") + allocated(c + "/fontconfig/x-le64.cache-7") +
                         allocated(c + "/ten") + allocated(c + "/app/data");
  Run run = clean(rootsOf({1}));
  EXPECT_EQ(asSet(run.plannedPaths()), expected);
  EXPECT_EQ(run.plan->fileCount, expected.size());  // folders count as items, and their bytes as nothing
  EXPECT_EQ(run.plan->totalBytes, bytes);
  // A folder whose whole contents go is removed as one piece.
  size_t units = 0;
  // `unit` marks the top of a piece that goes as a whole. The eight items form four pieces:
  // thumbnails has 4 items (itself, normal, large, a.png), fontconfig 2, ten 1 and app/data 1.
  for (const auto& i : run.plan->items) units += i.unit;
  EXPECT_EQ(units, 4u);  // thumbnails, fontconfig, ten, app/data
  ASSERT_TRUE(run.summary);
  // Counts the eight items, not the four pieces.
  EXPECT_EQ(run.summary->removedCount, expected.size());
  EXPECT_EQ(run.summary->removedBytes, bytes);
  for (const auto& p : expected) EXPECT_FALSE(exists(p)) << p;
  for (const auto& f : kept) EXPECT_EQ(readFile(c + "/" + f), "keep") << f;
  EXPECT_TRUE(exists(c + "/doc"));
  EXPECT_TRUE(exists(c + "/app/sock"));
  EXPECT_TRUE(exists(c));
}

TEST_F(Clean, HardLinksFreeNothingUnlessEveryNameGoes) {
  const std::string d = m_home / "Downloads";
  m_home.write("Downloads/shared", std::string(9000, 's'));
  // The second name lies outside Downloads, so removing the first frees no blocks.
  ASSERT_EQ(::link((d + "/shared").c_str(), (m_home / "kept-name").c_str()), 0);
  m_home.write("Downloads/pair-a", std::string(9000, 'p'));
  ASSERT_EQ(::link((d + "/pair-a").c_str(), (d + "/pair-b").c_str()), 0);
  const uint64_t pair = allocated(d + "/pair-a");
  // Guards the comparisons below: with 0 allocated bytes they would hold without showing anything.
  ASSERT_GT(pair, 0u);

  Run run = clean(rootsOf({5}));
  EXPECT_EQ(run.plan->fileCount, 3u);
  // Three names go, but only the pair's blocks are freed, and those count once: `shared` adds 0,
  // and pair-a and pair-b add one file's blocks between them.
  EXPECT_EQ(run.plan->totalBytes, pair);
  ASSERT_TRUE(run.summary);
  EXPECT_EQ(run.summary->removedCount, 3u);
  EXPECT_EQ(run.summary->removedBytes, pair);
  EXPECT_EQ(readFile(m_home / "kept-name"), std::string(9000, 's'));
}

TEST_F(Clean, ALinkInDownloadsGoesAndItsTargetKeepsItsModeAndBytes) {
  const std::string d = m_home / "Downloads";
  const std::string target = m_home.write("elsewhere/secret", "secret bytes");
  // A mode unlike the usual default, so that a chmod reaching through the link would show up in
  // modeOf(target).
  ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
  m_home.write("elsewhere/folder/inner", "inner");
  m_home.mkdir("Downloads");
  ASSERT_EQ(::symlink(target.c_str(), (d + "/to-file").c_str()), 0);
  ASSERT_EQ(::symlink((m_home / "elsewhere/folder").c_str(), (d + "/to-folder").c_str()), 0);
  m_home.write("Downloads/read-only/inside", "x");
  // Without write permission on the folder, a user other than root cannot unlink what is inside,
  // so the deletion has to cope with that. Run as root, this step does not test it.
  ASSERT_EQ(::chmod((d + "/read-only").c_str(), 0555), 0);

  Run run = clean(rootsOf({5}));
  // The links are listed as items themselves; elsewhere/folder/inner must not turn up by way of
  // to-folder.
  EXPECT_EQ(asSet(run.plannedPaths()),
            (std::set<std::string>{d + "/to-file", d + "/to-folder", d + "/read-only/inside", d + "/read-only"}));
  ASSERT_TRUE(run.summary);
  EXPECT_EQ(run.summary->stayedCount, 0u);
  EXPECT_FALSE(exists(d + "/to-file"));
  EXPECT_FALSE(exists(d + "/to-folder"));
  EXPECT_FALSE(exists(d + "/read-only"));
  EXPECT_EQ(modeOf(target), 0600);
  EXPECT_EQ(readFile(target), "secret bytes");
  EXPECT_EQ(readFile(m_home / "elsewhere/folder/inner"), "inner");
  EXPECT_EQ(modeOf(m_home / "elsewhere/folder"), 0755);
  EXPECT_TRUE(exists(d));
}

TEST_F(Clean, AMountInsideATargetIsNeitherCountedNorTouched) {
  if (!test::isRoot()) GTEST_SKIP() << "needs root to mount a tmpfs";
  const std::string d = m_home / "Downloads";
  m_home.write("Downloads/plain", "p");
  m_home.write("Downloads/holder/beside", "b");
  // Mounted before on-tmpfs is written, so that this file lands on the tmpfs and not in the folder
  // beneath it.
  Tmpfs mounted(d + "/holder/mnt");
  ASSERT_TRUE(mounted.ok());
  m_home.write("Downloads/holder/mnt/on-tmpfs", "t");

  Run run = clean(rootsOf({5}));
  // `holder` is missing here because it contains the mount and so cannot be emptied.
  EXPECT_EQ(asSet(run.plannedPaths()), (std::set<std::string>{d + "/plain", d + "/holder/beside"}));
  EXPECT_EQ(readFile(d + "/holder/mnt/on-tmpfs"), "t");
  EXPECT_FALSE(exists(d + "/plain"));
  EXPECT_FALSE(exists(d + "/holder/beside"));
  ASSERT_TRUE(run.summary);
  // The mount was left out at the scan, so the deletion has nothing to report as stayed.
  EXPECT_EQ(run.summary->stayedCount, 0u);
}

TEST_F(Clean, TrashOfOtherVolumesCountsOnlyAsTheUsersRealFolder) {
  if (!test::isRoot()) GTEST_SKIP() << "needs root to mount volumes and play another user";
  const std::string uid = std::to_string(::getuid());
  test::TempDir top;
  ::chmod(top.path().c_str(), 0755);
  // Mode 1777 lets the other user create entries at the top of each volume. `top` is declared
  // first, so the volumes are unmounted before it is destroyed.
  Tmpfs vol1(top / "vol1", "size=4m,mode=1777"), vol2(top / "vol2", "size=4m,mode=1777");
  ASSERT_TRUE(vol1.ok() && vol2.ok());
  m_volumes = {top / "vol1", top / "vol2"};
  // The files behind the planted links. If a link were followed as a trash folder, `precious`
  // would be planned and deleted.
  const std::string victimA = m_home.write("victimA/files/precious", "A");
  const std::string victimB = m_home.write("victimB/files/precious", "B");
  // Another user plants links where the user's trash folders would be, and a
  // real one of its own.
  test::ProcessResult planted = test::run(
      {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--", "sh", "-ec",
       "ln -s \"$1\" \"$3/.Trash-$5\"; mkdir \"$3/.Trash\"; chmod 1777 \"$3/.Trash\"; ln -s \"$2\" \"$3/.Trash/$5\";"
       "mkdir -p \"$4/.Trash-$5/files\"; echo n > \"$4/.Trash-$5/files/theirs\"",
       "sh", m_home / "victimA", m_home / "victimB", top / "vol1", top / "vol2", uid});
  // After the script, vol1 has a link at .Trash-<uid> and a second one inside a .Trash owned by
  // user 65534. vol2 has a real .Trash-<uid> folder with the wrong owner. These are the three
  // problems expected at the end.
  ASSERT_EQ(planted.exitCode, 0) << planted.err;
  // The volume's real shared trash, with the user's folder in it.
  ASSERT_EQ(::mkdir((top / "vol2/.Trash").c_str(), 01777), 0);
  // mkdir's mode is cut down by the umask; chmod sets the shared trash to exactly 1777.
  ASSERT_EQ(::chmod((top / "vol2/.Trash").c_str(), 01777), 0);
  const std::string mine = top / ("vol2/.Trash/" + uid);
  test::makeDirs(mine + "/files/old");
  test::makeDirs(mine + "/info");
  std::ofstream(mine + "/files/old/doc") << "old";
  std::ofstream(mine + "/info/old.trashinfo") << "[Trash Info]";
  // An empty file directly in the trash folder, beside files and info. It is expected to go, while
  // those two folders stay.
  std::ofstream(mine + "/directorysizes") << "";
  m_home.write(".local/share/Trash/files/home-item", "h");

  Run run = clean(rootsOf({4}));
  EXPECT_EQ(readFile(victimA), "A");
  EXPECT_EQ(readFile(victimB), "B");
  EXPECT_EQ(readFile(top / ("vol2/.Trash-" + uid + "/files/theirs")), "n\n");
  for (const auto& p : run.plannedPaths()) {
    EXPECT_EQ(p.find("victim"), std::string::npos) << p;
    EXPECT_EQ(p.find(".Trash-"), std::string::npos) << p;
  }
  // Only the home trash and the user's own folder in vol2's shared trash contribute. The contents
  // of files and info are listed, not the two folders themselves.
  EXPECT_EQ(asSet(run.plannedPaths()),
            (std::set<std::string>{m_home / ".local/share/Trash/files/home-item", mine + "/files/old/doc",
                                   mine + "/files/old", mine + "/info/old.trashinfo", mine + "/directorysizes"}));
  EXPECT_FALSE(exists(mine + "/files/old"));
  EXPECT_TRUE(exists(mine + "/files"));
  EXPECT_TRUE(exists(mine + "/info"));
  EXPECT_FALSE(exists(mine + "/directorysizes"));
  // The planted folders are named, not counted.
  EXPECT_EQ(run.plan->problems.size(), 3u);
}

TEST_F(Clean, ATreeDeeperThanTheOpenFileLimitIsMeasuredAndRemoved) {
  std::string rel = "Downloads";
  // 300 nested folders against a limit of 200 descriptors: a walk that kept one open per level
  // would run out before it reached the leaf.
  for (int i = 0; i < 300; ++i) rel += "/d";
  m_home.write(rel + "/leaf", std::string(5000, 'l'));
  rlimit old;
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
  rlimit low = old;
  // Only the soft limit is lowered, so the old value can be put back without privileges. That
  // happens right after the run, before the checks.
  low.rlim_cur = 200;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  Run run = clean(rootsOf({5}));
  ::setrlimit(RLIMIT_NOFILE, &old);
  // 300 folders and the leaf make 301 items; Downloads itself is the root and is not counted.
  EXPECT_EQ(run.plan->fileCount, 301u);
  EXPECT_GT(run.plan->totalBytes, 0u);
  ASSERT_TRUE(run.summary);
  EXPECT_EQ(run.summary->removedCount, 301u);
  EXPECT_FALSE(exists(m_home / "Downloads/d"));
}

TEST_F(Clean, CancelDuringTheScanEndsItWithoutTotalsAndDeletesNothing) {
  m_home.write("Downloads/a", "a");
  m_home.write(".cache/b", "b");
  // Cancels from the worker at the first folder notification, while the scan is still running.
  Run run = clean(rootsOf({1, 5}), true, [&](const platform::Notification& n) {
    if (n.name == notes::kScanSingleFolder) m_queue->cancelAllOperations();
  });
  EXPECT_EQ(notesNamed(notes::kFastCleanCanceled), 1u);
  // Without this notification clean() never creates a deletion, which is why the summary below
  // must be empty.
  EXPECT_EQ(notesNamed(notes::kScanOperationFinish), 0u);
  EXPECT_EQ(notesNamed(notes::kBeginFastClean), 0u);
  EXPECT_FALSE(run.summary);
  EXPECT_TRUE(exists(m_home / "Downloads/a"));
  EXPECT_TRUE(exists(m_home / ".cache/b"));
}

TEST_F(Clean, CancelDuringTheDeletionStopsAfterTheCurrentItem) {
  for (int i = 0; i < 10; ++i) m_home.write("Downloads/f" + std::to_string(i), "x");
  // The first success cancels the rest. The hook runs inside the deletion's own notification, so
  // the request is in place before the next item.
  Run run = clean(rootsOf({5}), true, [&](const platform::Notification& n) {
    if (n.name == notes::kDeleteFileSuccess) m_queue->cancelAllOperations();
  });
  EXPECT_EQ(notesNamed(notes::kFastCleanCanceled), 1u);
  EXPECT_EQ(notesNamed(notes::kFastCleanFinish), 0u);
  // A canceled deletion still has a summary, covering what was removed up to then.
  ASSERT_TRUE(run.summary);
  EXPECT_EQ(run.summary->removedCount, 1u);
  int left = 0;
  for (int i = 0; i < 10; ++i) left += exists(m_home / ("Downloads/f" + std::to_string(i)));
  // Ten files less the one removed before the cancel took effect.
  EXPECT_EQ(left, 9);
}

TEST_F(Clean, TargetsHoldingOnlyEmptyFilesGiveFiniteProgress) {
  for (int i = 0; i < 5; ++i) m_home.write("Downloads/empty" + std::to_string(i), "");
  m_home.mkdir("Downloads/e1/e2");
  // An existing but empty log folder for kind 3: it adds a root to the scan and no items.
  m_home.mkdir(".local/state/log");
  Run run = clean(rootsOf({3, 5}));
  ASSERT_TRUE(run.deletion);
  EXPECT_EQ(run.plan->totalBytes, 0u);
  // Five empty files plus e1 and e2.
  EXPECT_EQ(run.plan->fileCount, 7u);
  // With a total of 0 bytes, a ratio of bytes alone would be 0/0, so finished items must count
  // towards progress as well.
  EXPECT_EQ(run.deletion->progressVal(), 100.0);
  // Nothing to do at all: done, not a division by zero.
  fastclean::DeleteFolderOperation nothing(std::make_shared<fastclean::CleanPlan>());
  EXPECT_EQ(nothing.progressVal(), 100.0);
  ASSERT_TRUE(run.summary);
  EXPECT_EQ(run.summary->removedCount, 7u);
}

TEST_F(Clean, ProgressGrowsItemByItem) {
  for (int i = 0; i < 4; ++i) m_home.write("Downloads/empty" + std::to_string(i), "");
  // Written on the worker and read by the test only after the wait below, so it needs no lock.
  std::vector<double> seen;
  fastclean::OperationQueue queue;
  auto scan = std::make_shared<fastclean::BrowseFolderOperation>(rootsOf({5}));
  std::shared_ptr<fastclean::DeleteFolderOperation> deletion;
  // Queues the deletion by hand instead of through clean(), because the hook needs the operation
  // itself to ask for its progress, and clean() hands that out only at the end.
  test::NoteRecorder recorder([&](const platform::Notification& n) {
    if (n.name == notes::kScanOperationFinish) {
      // Assigned before it is queued, so `deletion` is set when its first success notification
      // arrives.
      deletion = std::make_shared<fastclean::DeleteFolderOperation>(scan->plan());
      queue.addOperation(deletion);
    }
    if (n.name == notes::kDeleteFileSuccess) seen.push_back(deletion->progressVal());
  });
  queue.addOperation(scan);
  queue.waitUntilAllOperationsAreFinished();
  // Four files of 0 bytes, each a quarter of the work: the value is read after an item is done, so
  // it starts at 25 and ends at 100.
  EXPECT_EQ(seen, (std::vector<double>{25.0, 50.0, 75.0, 100.0}));
}

TEST_F(Clean, WhatChangedAfterTheScanIsLeftAlone) {
  const std::string d = m_home / "Downloads";
  const std::string victim = m_home.write("victim", "victim");
  m_home.write("Downloads/swapped", "was a file");
  m_home.write("Downloads/project/old-1", "1");
  m_home.write("Downloads/project/old-2", "2");
  m_home.write("Downloads/grown", "short");
  m_home.write("Downloads/opened-later", "busy");
  std::unique_ptr<HeldOpen> held;
  // Runs between the finished plan and the creation of the deletion, so each change below
  // contradicts what the scan recorded.
  Run run = clean(rootsOf({5}), true, [&](const platform::Notification& n) {
    if (n.name != notes::kScanOperationFinish) return;
    // Between the scan and the deletion: a file becomes a link elsewhere, a
    // folder gets a new file, a file is rewritten.
    ASSERT_EQ(::symlink(victim.c_str(), (d + "/swapped.new").c_str()), 0);
    // The link is made under another name and renamed over the file, so the planned path exists
    // throughout and simply becomes something else.
    ASSERT_EQ(::rename((d + "/swapped.new").c_str(), (d + "/swapped").c_str()), 0);
    std::ofstream(d + "/project/new") << "new";
    // Appending changes the size from 5 bytes to 16.
    std::ofstream(d + "/grown", std::ios::app) << " and longer";
    held = std::make_unique<HeldOpen>(d + "/opened-later");
  });
  held.reset();
  EXPECT_EQ(readFile(victim), "victim");
  EXPECT_TRUE(exists(d + "/swapped"));
  EXPECT_EQ(readFile(d + "/project/new"), "new");
  // The folder's new file saves the folder, not its planned contents: old-1 and old-2 had not
  // changed and still go.
  EXPECT_FALSE(exists(d + "/project/old-1"));
  EXPECT_FALSE(exists(d + "/project/old-2"));
  EXPECT_EQ(readFile(d + "/grown"), "short and longer");
  ASSERT_TRUE(run.summary);
  // The two removed items are old-1 and old-2.
  EXPECT_EQ(run.summary->removedCount, 2u);
  std::set<std::string> stayed;
  for (const auto& s : run.summary->stayed) stayed.insert(s.path);
  // `project` stays because of the new file, `grown` because it was rewritten and `opened-later`
  // because it is in use. `swapped` is in neither list: it is not counted as removed and not
  // reported as stayed.
  EXPECT_EQ(stayed, (std::set<std::string>{d + "/project", d + "/grown", d + "/opened-later"}));
  EXPECT_EQ(readFile(d + "/opened-later"), "busy");
}

}  // namespace
