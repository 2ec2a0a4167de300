// SPDX-License-Identifier: GPL-3.0-or-later
// Memory figures from fixture files, the count a freeing child may touch, one
// child at a time, and a real child in a memory-limited cgroup.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "platform/ClearMemory.h"
#include "platform/MemoryInfo.h"
#include "support/TestSupport.h"

using namespace twinsift;
using platform::_MEMORY_INFO;
using platform::ClearMemory;

namespace {

constexpr uint64_t KiB = 1024, MiB = KiB << 10, GiB = MiB << 10;

std::string meminfo(uint64_t totalKb, uint64_t freeKb, uint64_t availableKb, uint64_t inactiveKb = 0) {
  return "MemTotal:       " + std::to_string(totalKb) + " kB\n" + "MemFree:        " + std::to_string(freeKb) +
         " kB\n" + "MemAvailable:   " + std::to_string(availableKb) + " kB\n" + "Active:          123 kB\n" +
         "Inactive:        " + std::to_string(inactiveKb) + " kB\n" + "Inactive(anon):  " +
         std::to_string(inactiveKb) + " kB\n" + "Unevictable:       1 kB\nSUnreclaim:        2 kB\n" +
         "KernelStack:       3 kB\nPageTables:        4 kB\n";
}

platform::MemorySources sources(const test::TempDir& dir, const std::string& mem, const std::string& vm = "") {
  return {dir.write("meminfo", mem), dir.write("vmstat", vm)};
}

// Waits, without reaping, until the child has ended.
void waitEnded(pid_t pid) {
  siginfo_t info{};
  ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT), 0);
}

}  // namespace

TEST(MemoryInfo, FiguresFromTheKernelFilesKeepTheir64BitValues) {
  test::TempDir dir;
  // 64 GiB of memory and counters past 2^32.
  auto src = sources(dir, meminfo(64 * MiB, 6 * MiB, 40 * MiB, 9 * MiB),
                     "pgfault 5000000000\npgmajfault 4294967297\npswpin 3\npswpout 4294967296\npgpgin 7\n");
  _MEMORY_INFO m;
  m.swap = 77;
  uint64_t available = 0;
  EXPECT_EQ(platform::getMemoryInfo(&m, src, &available), 0);
  const uint64_t page = static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
  EXPECT_EQ(m.totalMem, 64 * GiB);
  EXPECT_EQ(m.freeMem, 6 * GiB);
  EXPECT_EQ(available, 40 * GiB);
  EXPECT_EQ(m.inactiveMem, 9 * GiB);
  EXPECT_EQ(m.activeMem, 123 * KiB);
  EXPECT_EQ(m.wiredMem, 10 * KiB);
  EXPECT_EQ(m.vMem, 5000000000ull * page);
  EXPECT_EQ(m.pageIn, 4294967300ull * page);
  EXPECT_EQ(m.pageOut, 4294967296ull * page);
  EXPECT_EQ(m.usedMem + m.freeMem, m.totalMem);
  EXPECT_EQ(m.swap, 77u);

  EXPECT_EQ(platform::getMemoryInfo(nullptr, src, &available), -1);
  // A file that cannot be read leaves its fields; used is recomputed.
  _MEMORY_INFO kept = m;
  kept.freeMem = 1;
  EXPECT_EQ(platform::getMemoryInfo(&kept, {dir / "missing", src.vmstatPath}), ENOENT);
  EXPECT_EQ(kept.totalMem, 64 * GiB);
  EXPECT_EQ(kept.freeMem, 1u);
  EXPECT_EQ(kept.usedMem, 64 * GiB - 1);
  // The real files read.
  _MEMORY_INFO real;
  EXPECT_EQ(platform::getMemoryInfo(&real, {}, &available), 0);
  EXPECT_GT(real.totalMem, 0u);
  EXPECT_LE(available, real.totalMem);
}

TEST(MemoryInfo, AFreeingChildTouchesOnlyWhatCanBeHadWithoutSwapping) {
  struct Row {
    uint64_t total, available, count;
  } rows[] = {
      {8 * GiB, 1536 * MiB, (1536 * MiB - 8 * GiB / 20) & ~(KiB - 1)},  // margin 5 % of 8 GiB
      {2 * GiB, 1536 * MiB, 1280 * MiB},                              // margin 256 MiB
      {64 * GiB, 64 * GiB, 4 * GiB - KiB},                            // below 4 GiB
      {2 * GiB, 200 * MiB, 0},                                        // nothing to be had
      {2 * GiB, 256 * MiB, 0},
  };
  for (const auto& r : rows) EXPECT_EQ(ClearMemory::freeingCount(r.total, r.available), r.count) << r.total << " " << r.available;

  // The count handed to the child, from the fixture of a machine without
  // swap: 1 GiB free, 3 GiB inactive anonymous memory, 1.5 GiB available.
  test::TempDir dir;
  const std::string args = dir / "args";
  const std::string exe = dir.write("child", "#!/bin/sh\necho \"$*\" > " + args + "\n");
  ::chmod(exe.c_str(), 0755);
  ClearMemory memory(sources(dir, meminfo(8 * GiB / KiB, GiB / KiB, 1536 * MiB / KiB, 3 * GiB / KiB)), exe);
  EXPECT_EQ(memory.clearMemory(), -1) << "no reading yet: nothing to free";
  memory.getMemoryInfo(nullptr);
  ASSERT_EQ(memory.clearMemory(), 0);
  waitEnded(memory.task);
  memory.getMemoryInfo(nullptr);
  EXPECT_FALSE(memory.isRunFree);
  EXPECT_EQ(test::readFile(args), "fr " + std::to_string(ClearMemory::freeingCount(8 * GiB, 1536 * MiB)) + "\n");

  // Nothing available beyond the margin: nothing starts.
  ClearMemory tight(sources(dir, meminfo(2 * GiB / KiB, 100 * MiB / KiB, 200 * MiB / KiB)), exe);
  tight.getMemoryInfo(nullptr);
  EXPECT_EQ(tight.clearMemory(), -1);
  EXPECT_FALSE(tight.isRunFree);
}

TEST(MemoryInfo, OneChildAtATimeWithItsDescriptorsClosed) {
  test::TempDir dir;
  const std::string fifo = dir / "hold";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  int leaked = ::open("/dev/null", O_RDONLY);  // not close-on-exec: the child must not get it
  ASSERT_GE(leaked, 3);
  const std::string exe = dir.write("child", "#!/bin/sh\n[ -e /proc/$$/fd/" + std::to_string(leaked) + " ] && echo leaked > " +
                                                 dir / "fds" + "\nread line < " + fifo + "\n");
  ::chmod(exe.c_str(), 0755);
  test::LogCapture log;
  ClearMemory memory(sources(dir, meminfo(8 * GiB / KiB, GiB / KiB, 4 * GiB / KiB)), exe);
  memory.getMemoryInfo(nullptr);
  ASSERT_EQ(memory.clearMemory(), 0);
  const pid_t first = memory.task;
  EXPECT_TRUE(memory.isRuning());
  EXPECT_EQ(memory.clearMemory(), 1);
  EXPECT_EQ(memory.task, first) << "no second child";
  int w = ::open(fifo.c_str(), O_WRONLY);  // the child is waiting on the other end
  ASSERT_GE(w, 0);
  ASSERT_EQ(::write(w, "x\n", 2), 2);
  ::close(w);
  waitEnded(first);
  EXPECT_TRUE(memory.isRunFree) << "noticed only by a reading";
  memory.getMemoryInfo(nullptr);
  EXPECT_FALSE(memory.isRunFree);
  EXPECT_TRUE(log.contains("Task finished. status = 0"));
  EXPECT_FALSE(test::exists(dir / "fds"));
  ::close(leaked);

  // A child that cannot be started is logged and leaves nothing running.
  ClearMemory broken(sources(dir, meminfo(8 * GiB / KiB, GiB / KiB, 4 * GiB / KiB)), dir / "no-such-program");
  broken.getMemoryInfo(nullptr);
  EXPECT_EQ(broken.clearMemory(), -1);
  EXPECT_FALSE(broken.isRunFree);
  EXPECT_TRUE(log.contains("clean Memory: cannot start"));
}

// A real child run in a cgroup limited to 320 MiB that holds 200 MiB of
// clean page cache: touching 192 MiB makes the kernel drop cache instead of
// killing anyone, and the child made itself the OOM killer's first choice.
TEST(MemoryInfo, ARealChildInALimitedCgroupShrinksThePageCache) {
  if (!test::isRoot()) GTEST_SKIP() << "cgroups need root";
  std::string base;
  {
    std::ifstream self("/proc/self/cgroup");
    for (std::string line; std::getline(self, line);) {
      if (line.rfind("0::", 0) == 0 && test::exists("/sys/fs/cgroup/cgroup.controllers")) base = "/sys/fs/cgroup" + line.substr(3);
      auto at = line.find(":memory:");
      if (at != std::string::npos) base = "/sys/fs/cgroup/memory" + line.substr(at + 8);
    }
  }
  const bool v1 = base.find("/sys/fs/cgroup/memory") == 0;
  const std::string group = base + "/twinsift-test-" + std::to_string(::getpid());
  if (base.empty() || ::mkdir(group.c_str(), 0755) != 0) GTEST_SKIP() << "no memory cgroup to make here: " << base;
  struct Remove {
    std::string path;
    ~Remove() { ::rmdir(path.c_str()); }
  } remove{group};
  {
    std::ofstream limit(group + (v1 ? "/memory.limit_in_bytes" : "/memory.max"));
    limit << 320 * MiB;
    if (!limit.flush()) GTEST_SKIP() << "cannot limit the cgroup";
  }
  auto cached = [&] {
    std::ifstream stat(group + "/memory.stat");
    for (std::string key; stat >> key;) {
      uint64_t v = 0;
      stat >> v;
      if (key == (v1 ? "cache" : "file")) return v;
    }
    return uint64_t{0};
  };
  test::TempDir dir;  // on a disk file system: its cache is clean and can go
  const std::string join = "echo $$ > " + group + "/cgroup.procs && ";
  auto fill = test::run({"/bin/sh", "-c", join + "dd if=/dev/zero of=" + dir / "cached" + " bs=1M count=200 status=none && sync"});
  ASSERT_EQ(fill.exitCode, 0) << fill.err;
  const uint64_t before = cached();
  if (before < 150 * MiB) GTEST_SKIP() << "the cache is not charged to the cgroup here: " << before;

  pid_t pid = -1;
  ASSERT_EQ(test::spawn(&pid, {"/bin/sh", "-c", join + "exec " + test::appPath() + " fr " + std::to_string(192 * MiB)}, {},
                        nullptr),
            0);
  waitEnded(pid);
  const std::string adj = test::readFile("/proc/" + std::to_string(pid) + "/oom_score_adj");
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(adj, "1000\n");
  const uint64_t after = cached();
  EXPECT_LT(after, before - 50 * MiB) << before << " -> " << after;
}
