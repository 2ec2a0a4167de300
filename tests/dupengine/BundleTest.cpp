// SPDX-License-Identifier: GPL-3.0-or-later
// The bundle phase: which bundles are copies of each other, trees deeper
// than a path or the descriptors a process may hold, and the check of a
// bundle against what the search saw of it.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "EngineSupport.h"
#include "dupengine/FindDuplicateApp.h"
#include "removal/FolderStack.h"
#include "support/TestSupport.h"

using namespace twinsift;
using namespace twinsift::dup;
using twinsift::test::randomText;
using twinsift::test::TempDir;

namespace {

// One entry to make below a temporary folder; "@" in `text` stands for the
// folder's path.
struct Entry {
  enum Kind { File, Folder, Link, Fifo } kind;
  std::string path;
  std::string text;  // a file's bytes, a link's target
};

void make(const TempDir& dir, const std::vector<Entry>& entries) {
  for (const auto& e : entries) {
    std::string text = e.text;
    for (size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, dir.path());
    std::string full = dir / e.path;
    test::makeDirs(full.substr(0, full.rfind('/')));
    switch (e.kind) {
      case Entry::File: dir.write(e.path, text); break;
      case Entry::Folder: dir.mkdir(e.path); break;
      case Entry::Link: ASSERT_EQ(::symlink(text.c_str(), full.c_str()), 0) << full; break;
      case Entry::Fifo: ASSERT_EQ(::mkfifo(full.c_str(), 0644), 0) << full; break;
    }
  }
}

// Goes down the chain of `depth` folders "d" below the folder `fd` (which it
// takes over), making them when `make`; the lowest one's descriptor or -1.
// All through descriptors: the paths are longer than PATH_MAX.
int chain(int fd, int depth, bool make) {
  for (int i = 0; i < depth && fd >= 0; ++i) {
    if (make) ::mkdirat(fd, "d", 0755);
    int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(fd);
    fd = next;
  }
  return fd;
}

bool writeAt(int dirFd, const char* name, const std::string& contents) {
  removal::Fd f(::openat(dirFd, name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  return f.ok() && ::write(f.get(), contents.data(), contents.size()) == static_cast<ssize_t>(contents.size());
}

// Removes a tree of any depth through descriptors: each folder is listed
// once, its other entries removed and its folders visited one after another;
// an emptied folder is left through ".." and removed.
void removeDeepTree(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  std::vector<std::vector<std::string>> pending;  // the folders still to visit, per level
  std::vector<std::string> entered;                // the folder's name at each level below `path`
  auto listAndEmpty = [&] {
    std::vector<std::string> folders;
    if (DIR* d = ::fdopendir(::dup(fd))) {
      while (dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        struct stat st;
        if (name == "." || name == ".." || ::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(st.st_mode))
          folders.push_back(name);
        else
          ::unlinkat(fd, name.c_str(), 0);
      }
      ::closedir(d);
    }
    pending.push_back(std::move(folders));
  };
  if (fd >= 0) listAndEmpty();
  while (fd >= 0 && !pending.empty()) {
    if (!pending.back().empty()) {
      entered.push_back(pending.back().back());
      pending.back().pop_back();
      int next = ::openat(fd, entered.back().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      ::close(fd);
      fd = next;
      if (fd >= 0) listAndEmpty();
      continue;
    }
    pending.pop_back();
    if (entered.empty()) break;
    int up = ::openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(fd);
    fd = up;
    if (fd >= 0) ::unlinkat(fd, entered.back().c_str(), AT_REMOVEDIR);
    entered.pop_back();
  }
  if (fd >= 0) ::close(fd);
  ::rmdir(path.c_str());
}

std::vector<std::string> relativePaths(const AppAttrbItem& bundle) {
  std::vector<std::string> out;
  for (size_t i = 0; i < bundle.AllFileInDirectory.size(); ++i) out.push_back(bundle.relativePath(i));
  return out;
}

}  // namespace

// Two bundles are copies only when the same relative paths hold the same
// things; links are compared by their text and never followed.
TEST(Bundles, CopiesHoldTheSameThingsAtTheSamePaths) {
  using E = Entry;
  struct Row {
    const char* name;
    std::vector<Entry> entries;
    size_t bundleGroups;
  } rows[] = {
      {"two copies", {{E::File, "A.app/x", "same"}, {E::File, "A.app/y/z", "more"},
                      {E::File, "B.app/x", "same"}, {E::File, "B.app/y/z", "more"}}, 1},
      {"a name differs", {{E::File, "A.app/x", "same"}, {E::File, "B.app/renamed", "same"}}, 0},
      {"the same bytes in other folders", {{E::File, "A.app/p/x", "same"}, {E::File, "B.app/q/x", "same"}}, 0},
      {"same size, other bytes", {{E::File, "A.app/x", "abcd"}, {E::File, "B.app/x", "abce"}}, 0},
      {"other count", {{E::File, "A.app/x", "ab"}, {E::File, "A.app/y", "cd"}, {E::File, "B.app/x", "abcd"}}, 0},
      {"both empty", {{E::File, "sub/A.app/.keep", ""}, {E::File, "sub/B.app/.keep", ""}}, 1},
      // The link's own size is the length of its text, which is the file's.
      {"a link to the other bundle's file", {{E::Link, "A.app/lib", "@/B.app/lib"}, {E::File, "A.app/x", "same"},
                                             {E::File, "B.app/lib", "@/B.app/lib"}, {E::File, "B.app/x", "same"}}, 0},
      {"links with one text", {{E::Link, "A.app/lib", "Versions/1/lib"}, {E::File, "A.app/x", "same"},
                               {E::Link, "B.app/lib", "Versions/1/lib"}, {E::File, "B.app/x", "same"}}, 1},
      {"links with other texts", {{E::Link, "A.app/lib", "v1"}, {E::File, "A.app/x", "same"},
                                  {E::Link, "B.app/lib", "v2"}, {E::File, "B.app/x", "same"}}, 0},
      {"an empty folder in one", {{E::File, "A.app/x", "same"}, {E::Folder, "A.app/Plugins", ""},
                                  {E::File, "B.app/x", "same"}}, 0},
      {"empty folders in both", {{E::File, "A.app/x", "same"}, {E::Folder, "A.app/Plugins", ""},
                                 {E::File, "B.app/x", "same"}, {E::Folder, "B.app/Plugins", ""}}, 1},
      {"FIFOs at one path", {{E::Fifo, "A.app/pipe", ""}, {E::File, "A.app/x", "same"},
                             {E::Fifo, "B.app/pipe", ""}, {E::File, "B.app/x", "same"}}, 1},
      {"a FIFO and an empty file", {{E::Fifo, "A.app/pipe", ""}, {E::File, "A.app/x", "same"},
                                    {E::File, "B.app/pipe", ""}, {E::File, "B.app/x", "same"}}, 0},
  };
  for (const auto& row : rows) {
    TempDir dir;
    make(dir, row.entries);
    auto tree = test::treeGroups(dir.path());
    size_t bundleGroups = std::count_if(tree.begin(), tree.end(), [](const auto& g) {
      return g.back().size() > 4 && g.back().substr(g.back().size() - 4) == ".app";
    });
    EXPECT_EQ(bundleGroups, row.bundleGroups) << row.name;
    EXPECT_EQ(tree.size(), row.bundleGroups) << row.name << ": no file of a bundle is in a file group";
  }
}

// An entry swapped for a link between the listing and the comparison is not
// followed: the comparison reads only what it listed.
TEST(Bundles, ComparisonFollowsNoLinkPutInPlaceAfterTheListing) {
  struct Row {
    const char* name;
    const char* swapped;  // in A.app, for a link to the same entry of B.app
    bool copies;
  } rows[] = {
      {"nothing swapped", nullptr, true},
      {"a file", "Contents/bin", false},
      {"a folder", "Contents", false},
  };
  for (const auto& row : rows) {
    TempDir dir;
    std::string bin = randomText(3000, 3);
    for (const char* app : {"A.app", "B.app"}) dir.write(std::string(app) + "/Contents/bin", bin);
    FindDuplicateApp finder;
    auto a = std::make_shared<AppAttrbItem>(), b = std::make_shared<AppAttrbItem>();
    a->DirectoryPathName = dir / "A.app";
    b->DirectoryPathName = dir / "B.app";
    ASSERT_TRUE(finder.getAllFilePathName(a->DirectoryPathName, *a));
    ASSERT_TRUE(finder.getAllFilePathName(b->DirectoryPathName, *b));
    if (row.swapped) {
      std::string at = dir / (std::string("A.app/") + row.swapped);
      ASSERT_EQ(::rename(at.c_str(), (dir / "moved").c_str()), 0);
      ASSERT_EQ(::symlink((dir / (std::string("B.app/") + row.swapped)).c_str(), at.c_str()), 0);
    }
    EXPECT_EQ(finder.CompareDir(a, b), row.copies) << row.name;
  }
}

// Trees deeper than a path may be long, than the stack would take one frame
// per level for, or than the descriptors a process may hold, below a path
// that is itself longer than PATH_MAX.
TEST(Bundles, DeepTreesAreListedAndCompared) {
  constexpr int kDepth = 20000;
  constexpr int kAbove = PATH_MAX / 2;  // "/d" each
  TempDir dir;
  struct Cleanup {
    std::string top;
    ~Cleanup() { removeDeepTree(top); }
  } cleanup{dir / "d"};
  std::string base = dir.path();
  for (int i = 0; i < kAbove; ++i) base += "/d";
  const std::vector<std::string> paths = {base + "/A.app", base + "/B.app"};
  removal::Fd above(chain(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), kAbove, true));
  ASSERT_TRUE(above.ok());
  for (const char* name : {"A.app", "B.app"}) {
    ASSERT_EQ(::mkdirat(above.get(), name, 0755), 0);
    int bundle = ::openat(above.get(), name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_TRUE(writeAt(bundle, "Info", "top"));
    removal::Fd bottom(chain(bundle, kDepth, true));
    ASSERT_TRUE(bottom.ok() && writeAt(bottom.get(), "f", randomText(3000, 7)));
  }
  struct rlimit before;
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
  struct rlimit low = before;
  low.rlim_cur = std::min<rlim_t>(before.rlim_cur, 1024);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  auto search = [&] {
    FindDuplicateApp finder;
    std::vector<std::vector<AppItemPtr>> groups;
    finder.FindAppInArray(paths, groups);
    EXPECT_EQ(finder.m_Progress(), 100u);
    return groups;
  };

  auto groups = search();
  std::string recheck = groups.empty() ? "no group" : FindDuplicateApp::changedSinceSearch(*groups[0][1], paths[0]);
  // The last byte of B's deepest file, past the first KiB: only the whole
  // contents tell the bundles apart now.
  removal::Fd bottom(chain(::openat(above.get(), "B.app", O_RDONLY | O_DIRECTORY | O_CLOEXEC), kDepth, false));
  removal::Fd f(bottom.ok() ? ::openat(bottom.get(), "f", O_RDWR | O_CLOEXEC) : -1);
  char last = 0;
  bool flipped = f.ok() && ::pread(f.get(), &last, 1, 2999) == 1;
  last ^= 1;
  flipped = flipped && ::pwrite(f.get(), &last, 1, 2999) == 1;
  auto after = search();
  ::setrlimit(RLIMIT_NOFILE, &before);

  ASSERT_EQ(groups.size(), 1u);
  ASSERT_EQ(groups[0].size(), 2u);
  EXPECT_EQ(groups[0][0]->DirectoryPathName, paths[1]);
  EXPECT_EQ(groups[0][1]->DirectoryPathName, paths[0]);
  EXPECT_EQ(groups[0][1]->AllFileInDirectory.size(), kDepth + 2u);  // the folders, "f" and "Info"
  EXPECT_EQ(recheck, "");
  ASSERT_TRUE(flipped);
  EXPECT_TRUE(after.empty());
}

// A bundle is what the search saw of it only while the same relative paths
// hold the same entries, unchanged.
TEST(Bundles, ChangedSinceSearch) {
  struct Row {
    const char* name;
    std::function<void(const TempDir&)> change;
    std::string reason;
  } rows[] = {
      {"unchanged", [](const TempDir&) {}, ""},
      {"a file rewritten with the same size",
       [](const TempDir& dir) {
         std::string path = dir / "sub/Tool.app/Contents/bin";
         struct stat st;
         ASSERT_EQ(::stat(path.c_str(), &st), 0);
         dir.write("sub/Tool.app/Contents/bin", randomText(2000, 2));
         // The file clock's tick is coarser than the steps of a test: say
         // when it was written.
         struct timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
         times[1].tv_sec += 1;
         ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
       },
       "Contents/bin: it was modified"},
      {"a file added", [](const TempDir& dir) { dir.write("sub/Tool.app/Contents/lib/y", "y"); },
       "files were added to it: Contents/lib/y"},
      {"a file added before others", [](const TempDir& dir) { dir.write("sub/Tool.app/Info.plist", "i"); },
       "files were added to it: Info.plist"},
      {"a file removed", [](const TempDir& dir) { ::unlink((dir / "sub/Tool.app/Contents/lib/x").c_str()); },
       "Contents/lib/x is gone"},
      {"a file replaced by a link",
       [](const TempDir& dir) {
         ::unlink((dir / "sub/Tool.app/Contents/bin").c_str());
         ::symlink("lib/x", (dir / "sub/Tool.app/Contents/bin").c_str());
       },
       "Contents/bin: another item is in its place"},
      {"a folder of its path is a link",
       [](const TempDir& dir) {
         ::rename((dir / "sub").c_str(), (dir / "real").c_str());
         ::symlink("real", (dir / "sub").c_str());
       },
       "a folder of its path is a link: sub"},
  };
  for (const auto& row : rows) {
    TempDir dir;
    dir.write("sub/Tool.app/Contents/bin", randomText(2000, 1));
    dir.write("sub/Tool.app/Contents/lib/x", "x");
    ::symlink("Contents/bin", (dir / "sub/Tool.app/tool").c_str());
    dir.mkdir("sub/Tool.app/Resources");
    const std::string path = dir / "sub/Tool.app";
    FindDuplicateApp finder;
    AppAttrbItem bundle;
    ASSERT_TRUE(finder.getAllFilePathName(path, bundle));
    EXPECT_EQ(relativePaths(bundle), (std::vector<std::string>{"Contents", "Contents/bin", "Contents/lib",
                                                              "Contents/lib/x", "Resources", "tool"}));
    EXPECT_EQ(bundle.AllFileInDirectory.back().linkText, "Contents/bin");
    EXPECT_EQ(bundle.DirectorySize, 2000u + 1u + 12u);
    row.change(dir);
    EXPECT_EQ(FindDuplicateApp::changedSinceSearch(bundle, path), row.reason) << row.name;
  }
}
