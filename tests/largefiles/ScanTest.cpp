// SPDX-License-Identifier: GPL-3.0-or-later
// Scans of real folders: sizes, order while the scan runs, stop, odd entries.
#include <dirent.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <random>
#include <set>
#include <thread>

#include "support/DeepTree.h"
#include "support/TestSupport.h"
#include "largefiles/EumeRoot.h"
#include "largefiles/FileTree.h"

using namespace twinsift::large;
using twinsift::removal::ItemIdentity;
using twinsift::test::TempDir;

namespace {
// A file of `size` bytes (sparse: only st_size matters here).
void sized(const std::string& path, off_t size) {
  // The path needs a slash: without one, rfind() gives npos and the whole path would be made as a
  // folder.
  twinsift::test::makeDirs(path.substr(0, path.rfind('/')));
  // An existing file is emptied and resized in place, so it keeps its inode.
  // EveryNodeRecordsTheEntryItSaw relies on this to rewrite a file.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(::ftruncate(fd, size), 0);
  ::close(fd);
}

// A scan that starts on construction. Until wait() returns, the tree may be read only under its
// mutex; afterwards the tests read it without. The tree is declared first, so this handle on it
// outlives the root that fills it.
struct Scan {
  std::shared_ptr<FileTree> tree = std::make_shared<FileTree>();
  EumeRoot root;
  Scan(const std::string& path, unsigned threads = 0) { root.eumeAllRootFileNodeWithRootArr(tree, path, threads); }
  Scan& wait() {
    root.waitUntilFinished();
    return *this;
  }
  // Goes down one name at a time and gives null as soon as a part is missing, which includes an
  // empty part, as in "" or "a/". It takes no lock, so call it after wait().
  const FileNode* find(const std::string& relative) const {
    const std::vector<FileNode*>* list = &tree->nodes();
    const FileNode* found = nullptr;
    size_t from = 0;
    while (from <= relative.size()) {
      // For the last part find() gives npos, and min() turns that into the end of the string. With
      // "a/b" the parts end at 1 and 3; then `from` is 4, past the size of 3, and the loop ends.
      const size_t slash = std::min(relative.find('/', from), relative.size());
      const std::string part = relative.substr(from, slash - from);
      found = nullptr;
      for (const FileNode* n : *list)
        if (n->name() == part) found = n;
      if (!found) return nullptr;
      list = &found->children();
      from = slash + 1;
    }
    return found;
  }
};

// The comparison is strict, so equal sizes pass in either order; names among them are not looked
// at.
bool largestFirst(const std::vector<FileNode*>& list) {
  return std::is_sorted(list.begin(), list.end(),
                        [](const FileNode* a, const FileNode* b) { return a->size() > b->size(); });
}

// Every list of the subtree is largest first.
bool allSorted(const std::vector<FileNode*>& list) {
  // Uses one call per level, as do expectSums() and countNodes(). The test with 12000 levels goes
  // down in a loop instead.
  if (!largestFirst(list)) return false;
  for (const FileNode* n : list)
    if (!allSorted(n->children())) return false;
  return true;
}

// After a walk has ended, a folder's size is the sum of its entries.
void expectSums(const std::vector<FileNode*>& list) {
  for (const FileNode* n : list) {
    if (!n->isDirectory()) continue;
    // An empty folder must therefore have size 0, and a further name of an already counted file
    // adds its 0.
    uint64_t sum = 0;
    for (const FileNode* c : n->children()) sum += c->size();
    EXPECT_EQ(n->size(), sum) << n->path();
    expectSums(n->children());
  }
}

// Counts the entries of this list and all those below, so folders count as well as files.
size_t countNodes(const std::vector<FileNode*>& list) {
  size_t count = list.size();
  for (const FileNode* n : list) count += countNodes(n->children());
  return count;
}

TEST(Scan, FilesAreListedLargestFirst) {
  TempDir dir;
  sized(dir / "five", 5);
  sized(dir / "thirty", 30);
  sized(dir / "ten", 10);
  Scan scan(dir.path());
  scan.wait();
  std::vector<std::string> order;
  for (const FileNode* n : scan.tree->nodes()) order.emplace_back(n->name());
  EXPECT_EQ(order, (std::vector<std::string>{"thirty", "ten", "five"}));
  EXPECT_FLOAT_EQ(scan.root.getProgress(), 100.0f);
}

// A folder with a 100-byte file and a subfolder with a 50-byte file: 150.
TEST(Scan, FolderSizeIsTheSumBelowIt) {
  TempDir dir;
  sized(dir / "top/hundred", 100);
  sized(dir / "top/sub/fifty", 50);
  // 120 lies between the folder's own 100-byte file and its full 150, so "top" comes first only
  // once the subfolder's 50 bytes have reached it.
  sized(dir / "small", 120);
  Scan scan(dir.path());
  scan.wait();
  ASSERT_NE(scan.find("top"), nullptr);
  EXPECT_EQ(scan.find("top")->size(), 150u);
  EXPECT_EQ(scan.find("top/sub")->size(), 50u);
  EXPECT_EQ(scan.find("top/sub/fifty")->father(), scan.find("top/sub"));
  EXPECT_EQ(scan.find("top")->father(), nullptr);
  EXPECT_EQ(scan.tree->nodes().front()->name(), "top");  // it moved in front of the 120-byte file
}

TEST(Scan, TopLevelPathsHaveASingleSeparator) {
  TempDir dir;
  sized(dir / "a/b", 1);
  {
    // The chosen path ends in a slash on purpose: joining it with a name must not give two.
    Scan scan(dir.path() + "/");
    scan.wait();
    EXPECT_EQ(scan.find("a")->path(), dir.path() + "/a");
    EXPECT_EQ(scan.find("a/b")->path(), dir.path() + "/a/b");
    EXPECT_EQ(scan.find("a/b")->displayName(), "b");
  }
  // The root folder: "/usr", not "//usr". Stop as soon as something is listed.
  Scan root("/");
  // Polls up to 5000 times, a millisecond apart, for the first entry. The lock is needed because
  // the scan is adding nodes meanwhile.
  for (int i = 0; i < 5000; ++i) {
    {
      std::lock_guard lock(root.tree->mutex());
      if (!root.tree->empty()) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  root.root.stopScan();
  // stopScan() alone is not enough: the walk has to have ended before the nodes are read without
  // the lock.
  root.wait();
  ASSERT_FALSE(root.tree->empty());
  for (const FileNode* n : root.tree->nodes()) {
    EXPECT_EQ(n->path(), "/" + std::string(n->name()));
    EXPECT_EQ(n->displayName(), n->name());
  }
}

TEST(Scan, NothingToListGivesNoNodesAndNoProgress) {
  TempDir dir;
  dir.mkdir("empty");
  // An empty folder and a missing path end alike: finished, no nodes, and a progress of 0, where a
  // scan that lists something ends at 100.
  for (const std::string& path : {dir / "empty", dir / "missing"}) {
    Scan scan(path);
    scan.wait();
    EXPECT_TRUE(scan.root.isFinished());
    EXPECT_TRUE(scan.tree->empty()) << path;
    EXPECT_EQ(scan.root.getProgress(), 0.0f) << path;
  }
}

// Pseudo file systems are not entered, also when chosen directly: /dev's
// devtmpfs too, whose statfs() type is tmpfs's.
TEST(Scan, PseudoFileSystemsAreNeverEntered) {
  // The first path lies inside sysfs and is not its mount point, so looking for mount points alone
  // would not be enough.
  for (const char* chosen : {"/sys/devices/system/cpu", "/proc", "/dev"}) {
    Scan scan(chosen);
    scan.wait();
    EXPECT_TRUE(scan.tree->empty()) << chosen << ": " << scan.tree->nodes().size() << " entries";
  }
  // The three paths above are checked for every user; the rest ends here without root, and the
  // test is then reported as skipped.
  if (!twinsift::test::isRoot()) GTEST_SKIP() << "mounting needs root";
  TempDir dir;
  sized(dir / "file", 5);
  const std::string sys = dir.mkdir("sys");
  ASSERT_EQ(::mount("sysfs", sys.c_str(), "sysfs", 0, nullptr), 0);
  Scan scan(dir.path());
  // The scan has to end before the unmount, or it could meet the bare folder underneath. The
  // unmount in turn comes before the assertions, so a failing one leaves no mount behind.
  scan.wait();
  ::umount2(sys.c_str(), MNT_DETACH);
  ASSERT_NE(scan.find("sys"), nullptr);  // listed,
  EXPECT_TRUE(scan.find("sys")->children().empty());  // not entered
  EXPECT_EQ(scan.find("file")->size(), 5u);
}

TEST(Scan, EmptyFolderHasSizeZeroAndNoChildren) {
  TempDir dir;
  dir.mkdir("top/empty");
  sized(dir / "top/file", 7);
  Scan scan(dir.path());
  scan.wait();
  const FileNode* empty = scan.find("top/empty");
  ASSERT_NE(empty, nullptr);
  EXPECT_TRUE(empty->isDirectory());
  // The space the folder's own entry takes, which lstat may report as 4096, is not counted.
  EXPECT_EQ(empty->size(), 0u);
  EXPECT_TRUE(empty->children().empty());
  EXPECT_EQ(scan.find("top")->size(), 7u);
}

TEST(Scan, AChosenFileIsOneNode) {
  TempDir dir;
  sized(dir / "one", 42);
  Scan scan(dir / "one");
  scan.wait();
  ASSERT_EQ(scan.tree->nodes().size(), 1u);
  EXPECT_EQ(scan.tree->nodes()[0]->path(), dir / "one");
  EXPECT_EQ(scan.tree->nodes()[0]->size(), 42u);
  // With a file chosen, the root of the scan and its single node are the same file, so both
  // identities must agree.
  EXPECT_TRUE(scan.tree->nodes()[0]->identity().sameFile(scan.tree->rootIdentity()));
  EXPECT_FLOAT_EQ(scan.root.getProgress(), 100.0f);
}

ItemIdentity lstatIdentity(const std::string& path) {
  // lstat() and not stat(), so that a symlink gives its own identity and not its target's. If it
  // fails, the result is a default identity.
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return {};
  return ItemIdentity::of(st);
}

// What a removal compares just before it acts: each node's identity is the
// entry as lstat shows it (a folder's size left out), and the chosen folder's
// is the folder itself.
TEST(Scan, EveryNodeRecordsTheEntryItSaw) {
  TempDir dir;
  sized(dir / "top/file", 10);
  dir.mkdir("top/sub");
  ASSERT_EQ(::symlink("file", (dir / "top/link").c_str()), 0);
  ASSERT_EQ(::mkfifo((dir / "top/fifo").c_str(), 0644), 0);
  // Linking changes the file's ctime, and each new entry changes the mtime of "top". Everything is
  // therefore made before the scan, or the comparisons below would differ.
  ASSERT_EQ(::link((dir / "top/file").c_str(), (dir / "top/hard").c_str()), 0);
  Scan scan(dir.path());
  scan.wait();
  for (const char* name : {"top", "top/file", "top/sub", "top/link", "top/fifo", "top/hard"}) {
    SCOPED_TRACE(name);
    const FileNode* node = scan.find(name);
    ASSERT_NE(node, nullptr);
    const ItemIdentity seen = node->identity(), now = lstatIdentity(dir / name);
    ASSERT_TRUE(seen.known);
    EXPECT_EQ(seen.dev, now.dev);
    EXPECT_EQ(seen.ino, now.ino);
    EXPECT_EQ(seen.type, now.type);
    // A folder's recorded size is 0 whatever lstat says; the other fields are compared as they
    // are.
    EXPECT_EQ(seen.size, now.isFolder() ? 0 : now.size);
    EXPECT_EQ(seen.mtimeNs, now.mtimeNs);
    EXPECT_EQ(seen.ctimeNs, now.ctimeNs);
    // Null means that no difference was found, which also shows that the folder's missing size
    // does not count as one.
    EXPECT_EQ(seen.differenceTo(now), nullptr);
  }
  const ItemIdentity root = scan.tree->rootIdentity();
  EXPECT_TRUE(root.isFolder());
  EXPECT_EQ(root.differenceTo(lstatIdentity(dir.path())), nullptr);
  // Rewritten since the scan: no longer what it saw.
  sized(dir / "top/file", 11);
  // The rewrite keeps the inode, so the change must be noticed from the other fields, such as the
  // size going from 10 to 11.
  EXPECT_NE(scan.find("top/file")->identity().differenceTo(lstatIdentity(dir / "top/file")), nullptr);
}

// A corpus with links, hard links, empty folders, a FIFO and names that are
// not UTF-8, the same for every run.
void makeCorpus(const TempDir& dir, int topFolders, int subFolders, int files) {
  // The fixed seed makes the file sizes the same in every call. At least one subfolder and one
  // file are needed, since the links below use the last names made.
  std::mt19937 random(7);
  std::vector<std::string> made;
  for (int t = 0; t < topFolders; ++t) {
    const std::string top = dir / ("top" + std::to_string(t));
    for (int s = 0; s < subFolders; ++s) {
      // Subfolders 3, 10, 17 and so on get two more levels, so that the depth varies.
      const std::string sub = top + "/s" + std::to_string(s) + (s % 7 == 3 ? "/deep/er" : "");
      twinsift::test::makeDirs(sub);
      for (int f = 0; f < files; ++f) {
        const std::string file = sub + "/f" + std::to_string(f);
        sized(file, random() % 5000);
        // After the inner loops, the last `files` entries belong to the last subfolder of this top
        // folder. "hard" links to the first of them, so both names of that file lie in the same
        // top folder.
        made.push_back(file);
      }
      if (s % 5 == 0) twinsift::test::makeDirs(top + "/empty" + std::to_string(s));
    }
    ::symlink(made.back().c_str(), (top + "/link-to-file").c_str());
    ::symlink(top.c_str(), (top + "/link-to-folder").c_str());
    ::symlink("/nowhere/at/all", (top + "/dangling").c_str());
    ::link(made[made.size() - files].c_str(), (top + "/hard").c_str());
    ::mkfifo((top + "/fifo").c_str(), 0644);
    // The two odd bytes are not valid UTF-8; the name has to come through the scan byte for byte.
    sized(top + "/caf\xe9-\xff", 1234);
  }
  sized(dir / "loose", 77);
  ::symlink((dir / "top0").c_str(), (dir / "top-link").c_str());
}

// The bytes below `entry` as du --apparent-size counts them, folders' own
// entries left out: every file once, however many names it has there.
uint64_t findSum(const std::string& entry) {
  // Prints one line per entry that is not a folder: device and inode, a blank, the size. find does
  // not follow symlinks by default, so a link counts with its own length.
  const auto r = twinsift::test::run({"find", entry, "!", "-type", "d", "-printf", "%D:%i %s\\n"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  std::set<std::string> seen;
  uint64_t sum = 0;
  size_t from = 0;
  while (from < r.out.size()) {
    const size_t blank = r.out.find(' ', from), nl = r.out.find('\n', from);
    // insert() reports true for a device and inode not met before, so further names add nothing.
    // In "2049:17 1000" the blank is at 7 and the newline at 12; the piece taken is "1000" with
    // the newline, where stoull() stops.
    if (seen.insert(r.out.substr(from, blank - from)).second) sum += std::stoull(r.out.substr(blank + 1, nl - blank));
    from = nl + 1;
  }
  return sum;
}

// Adds the top entries only: a folder's size already holds everything below it, so going down
// would count bytes twice. Call it after the scan has ended.
uint64_t total(const FileTree& tree) {
  uint64_t sum = 0;
  for (const FileNode* n : tree.nodes()) sum += n->size();
  return sum;
}

TEST(Scan, SizesEqualFindOverEveryTopEntry) {
  TempDir dir;
  makeCorpus(dir, 4, 12, 15);
  // One walker and several must agree, whatever order the threads meet the entries in.
  for (unsigned threads : {1u, 8u}) {
    Scan scan(dir.path(), threads);
    scan.wait();
    // Four top folders, the loose file and the link to top0.
    EXPECT_EQ(scan.tree->nodes().size(), 6u);
    // Comparing entry by entry works because no file in the corpus has names in two top folders.
    // Otherwise one of them would show 0 where find, run on it alone, counts the file.
    for (const FileNode* n : scan.tree->nodes()) EXPECT_EQ(n->size(), findSum(n->path())) << n->path();
    EXPECT_EQ(total(*scan.tree), findSum(dir.path()));
    expectSums(scan.tree->nodes());
    EXPECT_TRUE(allSorted(scan.tree->nodes()));
    const FileNode* odd = scan.find("top1/caf\xe9-\xff");
    ASSERT_NE(odd, nullptr);
    EXPECT_EQ(odd->size(), 1234u);
    EXPECT_FALSE(scan.find("top1/link-to-folder")->isDirectory());
    EXPECT_FALSE(scan.find("top-link")->isDirectory());
    EXPECT_FLOAT_EQ(scan.root.getProgress(), 100.0f);
  }
}

// du's rule: a file with several names counts once, under the first name met;
// its other names count 0. A copy is another file.
TEST(Scan, AFileWithSeveralNamesCountsOnce) {
  // Hard links cannot cross file systems, so both temporary folders have to lie on the same one.
  TempDir dir, elsewhere;
  auto link = [](const std::string& from, const std::string& to) {
    twinsift::test::makeDirs(to.substr(0, to.rfind('/')));
    ASSERT_EQ(::link(from.c_str(), to.c_str()), 0) << to;
  };
  sized(dir / "one/a", 1000);
  link(dir / "one/a", dir / "one/b");
  link(dir / "one/a", dir / "one/deeper/c");
  sized(dir / "one/copy", 1000);
  sized(dir / "two/d", 300);
  link(dir / "two/d", dir / "three/e");
  sized(elsewhere / "f", 50);  // its other name is outside the chosen folder
  link(elsewhere / "f", dir / "four/f");
  for (unsigned threads : {1u, 8u}) {
    SCOPED_TRACE(threads);
    Scan scan(dir.path(), threads);
    scan.wait();
    EXPECT_EQ(total(*scan.tree), findSum(dir.path()));
    // 1000 for a, b and c together, 1000 for the copy, 300 for d and e, and 50 for f.
    EXPECT_EQ(total(*scan.tree), 2350u);
    EXPECT_EQ(scan.find("one")->size(), 2000u);
    // Which name is met first can change with the threads, so the three are checked as a sum, as
    // are "two" and "three" below.
    EXPECT_EQ(scan.find("one/a")->size() + scan.find("one/b")->size() + scan.find("one/deeper/c")->size(), 1000u);
    EXPECT_EQ(scan.find("two")->size() + scan.find("three")->size(), 300u);
    // The file has two links, but just one name is met in this scan, so it counts in full.
    EXPECT_EQ(scan.find("four")->size(), 50u);
    // A name that counts 0 is still the file, as a removal must see it.
    EXPECT_EQ(scan.find("one/b")->identity().size, 1000u);
    EXPECT_TRUE(scan.find("one/b")->identity().sameFile(scan.find("one/a")->identity()));
    expectSums(scan.tree->nodes());
    EXPECT_TRUE(allSorted(scan.tree->nodes()));
  }
}

// A folder of many entries is read by several workers at once, a part each;
// its list is still the one of inserting them one by one in the order listed
// (among equal sizes the later first), a file with several names counting
// under its first name listed.
TEST(Scan, ALargeFolderKeepsTheOrderListed) {
  TempDir dir;
  for (int i = 0; i < 1500; ++i) sized(dir / ("big/f" + std::to_string(i)), i % 7);
  for (int i = 0; i < 20; ++i) {
    twinsift::test::makeDirs(dir / ("big/d" + std::to_string(i)));
    ASSERT_EQ(::link((dir / ("big/f" + std::to_string(i * 7 + 6))).c_str(),
                     (dir / ("big/l" + std::to_string(i))).c_str()),
              0);
  }
  // What one-by-one insertion in the listing's order gives, and which name
  // of a linked file comes first.
  std::vector<std::pair<std::string, uint64_t>> expected;
  std::set<ino_t> seen;
  DIR* d = ::opendir((dir / "big").c_str());
  ASSERT_NE(d, nullptr);
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    ASSERT_EQ(::lstat((dir / ("big/" + name)).c_str(), &st), 0);
    const bool first = S_ISDIR(st.st_mode) || st.st_nlink < 2 || seen.insert(st.st_ino).second;
    const uint64_t size = S_ISDIR(st.st_mode) || !first ? 0 : static_cast<uint64_t>(st.st_size);
    const auto at = std::find_if(expected.begin(), expected.end(), [&](const auto& n) { return n.second <= size; });
    expected.insert(at, {name, size});
  }
  ::closedir(d);
  for (unsigned threads : {1u, 8u}) {
    SCOPED_TRACE(threads);
    Scan scan(dir.path(), threads);
    scan.wait();
    std::vector<std::pair<std::string, uint64_t>> listed;
    for (const FileNode* n : scan.find("big")->children()) listed.emplace_back(std::string(n->name()), n->size());
    EXPECT_EQ(listed, expected);
    expectSums(scan.tree->nodes());
  }
}

// The count includes ".", ".." and the descriptor opendir() itself uses. That surplus is the same
// at each call, so two results can be compared, but the number is not exact.
size_t openDescriptors() {
  size_t count = 0;
  if (DIR* d = ::opendir("/proc/self/fd")) {
    while (::readdir(d)) ++count;
    ::closedir(d);
  }
  return count;
}

// Far more levels than descriptors may be open: every folder is still read,
// and the walk leaves no descriptor behind. (bench/large times this tree
// beside du.)
TEST(Scan, ATreeDeeperThanTheDescriptorLimitIsWalkedWhole) {
  constexpr int kLevels = 12000;
  TempDir dir;
  const uint64_t bytes = twinsift::test::makeDeepTree(dir.path(), kLevels);
  rlimit saved;
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit low = saved;
  // Lowers the soft limit only, and never raises it, so that it can be set back afterwards without
  // special rights.
  low.rlim_cur = std::min<rlim_t>(saved.rlim_cur, 512);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  const size_t before = openDescriptors();
  for (unsigned threads : {1u, 8u}) {
    SCOPED_TRACE(threads);
    Scan scan(dir.path(), threads);
    scan.wait();
    // From here to the restored limit the checks are EXPECT, not ASSERT: an early return would
    // leave the low limit in force for the tests that follow.
    EXPECT_EQ(total(*scan.tree), bytes);
    // Down the levels: each folder holds its file, its side folder and the next.
    const FileNode* level = scan.find("d0");
    int depth = 1;
    while (level) {
      const FileNode* next = nullptr;
      uint64_t sum = 0;
      for (const FileNode* c : level->children()) {
        sum += c->size();
        if (c->name() == "d" + std::to_string(depth)) next = c;
      }
      EXPECT_EQ(level->size(), sum);
      if (!next) {
        // Only the deepest folder has no next one, so it holds just its file and its side folder.
        EXPECT_EQ(level->children().size(), 2u) << "at level " << depth;
      }
      level = next;
      ++depth;
    }
    // The counter starts at 1 and rises once per folder, the last included. 12000 therefore means
    // 11999 folders, d0 to d11998, below the chosen one.
    EXPECT_EQ(depth, kLevels);
    EXPECT_FLOAT_EQ(scan.root.getProgress(), 100.0f);
  }
  EXPECT_EQ(openDescriptors(), before);
  ::setrlimit(RLIMIT_NOFILE, &saved);
}

TEST(Scan, EveryListStaysLargestFirstWhileSizesGrow) {
  TempDir dir;
  // 14400 files in 240 subfolders, to keep the scan running long enough to be looked at.
  makeCorpus(dir, 6, 40, 60);
  Scan scan(dir.path(), 4);
  int looks = 0;
  while (!scan.root.isFinished()) {
    {
      std::lock_guard lock(scan.tree->mutex());
      // The lock stops the walk between two changes, so a list must be in order at every such
      // moment and not just at the end.
      ASSERT_TRUE(allSorted(scan.tree->nodes()));
      const float p = scan.root.getProgress();
      ASSERT_GE(p, 0.0f);
      ASSERT_LE(p, 100.0f);
    }
    ++looks;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  EXPECT_TRUE(allSorted(scan.tree->nodes()));
  // Without at least one look during the scan, the loop above would have checked nothing.
  EXPECT_GT(looks, 0);
}

TEST(Scan, StopKeepsWhatWasBuilt) {
  TempDir dir;
  makeCorpus(dir, 6, 40, 60);
  size_t full = 0;
  {
    // A complete scan of the same corpus gives the number that the stopped one must stay below.
    Scan whole(dir.path(), 1);
    whole.wait();
    full = countNodes(whole.tree->nodes());
  }
  Scan scan(dir.path(), 1);
  for (int i = 0; i < 10000; ++i) {
    {
      std::lock_guard lock(scan.tree->mutex());
      // 500 nodes are a small part of more than 14400, which leaves the walk far from its end when
      // it is stopped.
      if (scan.tree->nodeCount() > 500) break;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  scan.root.stopScan();
  scan.wait();
  const float atStop = scan.root.getProgress();
  EXPECT_LT(atStop, 100.0f);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // Once stopped and waited for, the progress must stay put; the pause gives a late change time to
  // show.
  EXPECT_EQ(scan.root.getProgress(), atStop);
  const size_t built = countNodes(scan.tree->nodes());
  EXPECT_GT(built, 0u);
  EXPECT_LT(built, full);
  // A stopped tree is incomplete but still consistent: each folder's size is the sum of the
  // entries it did get.
  expectSums(scan.tree->nodes());
  EXPECT_TRUE(allSorted(scan.tree->nodes()));
}

}  // namespace
