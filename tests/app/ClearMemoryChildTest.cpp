// SPDX-License-Identifier: GPL-3.0-or-later
// The memory-freeing child mode: which arguments ask for it, the size it
// touches, and real runs of the executable.
#include <gtest/gtest.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <optional>

extern char** environ;

#include "platform/ClearMemory.h"
#include "support/TestSupport.h"

using twinsift::platform::ClearMemory;
namespace test = twinsift::test;

namespace {

std::optional<std::string> countOf(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return ClearMemory::childModeCount(static_cast<int>(args.size()), argv.data());
}

}  // namespace

TEST(ClearMemoryChild, ArgumentsThatAskForTheChildMode) {
  struct Row {
    std::vector<std::string> args;
    std::optional<std::string> count;
  } rows[] = {
      {{"twinsift"}, std::nullopt},
      {{"twinsift", "fr"}, std::nullopt},                    // "fr" as the last argument
      {{"twinsift", "x", "y"}, std::nullopt},
      {{"twinsift", "fr", "1536"}, "1536"},
      {{"twinsift", "x", "fr", "4096", "fr", "8192"}, "4096"},  // the first "fr" with a count
      {{"twinsift", "fr", "fr"}, "fr"},
      {{"twinsift", "FR", "10", "fr"}, std::nullopt},        // exact match only
      {{"fr", "1024"}, std::nullopt},                        // the program path is not an argument
  };
  for (const auto& r : rows) EXPECT_EQ(countOf(r.args), r.count) << ::testing::PrintToString(r.args);
}

TEST(ClearMemoryChild, SizeIsLeadingDecimalLow32BitsRoundedToKiB) {
  struct Row {
    const char* text;
    std::uint32_t size;
  } rows[] = {
      {"1536", 1024},
      {"1023", 0},
      {"1024", 1024},
      {"0", 0},
      {"abc", 0},
      {"", 0},
      {"  8192xyz", 8192},
      {"+2048", 2048},
      {"4294968320", 1024},  // 4 GiB + 1 KiB: only the low 32 bits count
      {"4294967295", 0xFFFFFC00u},
      {"-1024", 0xFFFFFC00u},  // signed, then its low 32 bits
      {"99999999999999999999999", 0xFFFFFC00u},  // clamped to the largest 64-bit value
  };
  for (const auto& r : rows) EXPECT_EQ(ClearMemory::childModeSize(r.text), r.size) << r.text;
}

TEST(ClearMemoryChild, RunsAsItsOwnProcessAndLogsTheCount) {
  struct Row {
    std::vector<std::string> args;
    const char* logged;
  } rows[] = {
      {{"x", "fr", "4096", "fr", "8192"}, "freeMemoy size=4096"},
      {{"fr", "1536"}, "freeMemoy size=1536"},
      {{"fr", "1023"}, "freeMemoy size=1023"},
      {{"fr", "16777216"}, "freeMemoy size=16777216"},
  };
  for (const auto& r : rows) {
    std::vector<std::string> argv{test::appPath()};
    argv.insert(argv.end(), r.args.begin(), r.args.end());
    // No display: the child mode must not need one.
    test::ProcessResult p = test::run(argv, {"TWINSIFT_LOG_STDERR=1", "QT_QPA_PLATFORM=none", "DISPLAY="});
    EXPECT_EQ(p.exitCode, 0) << r.logged << "\n" << p.err;
    EXPECT_NE(p.err.find(r.logged), std::string::npos) << p.err;
    EXPECT_EQ(p.err.find("size=8192"), std::string::npos);
  }
}

// The kernel refuses the mapping: a seccomp filter in the child answers
// ENOMEM to an mmap of exactly that length and lets every other call through
// (the sanitizers' own large reservations included, which a limit on the
// address space would break).
TEST(ClearMemoryChild, AllocationTheSystemRefusesEndsWithOne) {
  constexpr std::uint32_t kSize = 0xFFFFFC00u;  // the child mode's largest size
  // Everything the child needs is made before fork(): it only execs.
  std::string app = test::appPath(), sizeText = std::to_string(kSize);
  std::vector<std::string> envStore;
  for (char** e = environ; *e; ++e) envStore.emplace_back(*e);
  envStore.emplace_back("TWINSIFT_LOG_STDERR=1");
  std::vector<char*> envp;
  for (auto& e : envStore) envp.push_back(e.data());
  envp.push_back(nullptr);
  char* argv[] = {app.data(), const_cast<char*>("fr"), sizeText.data(), nullptr};
  int errPipe[2];
  ASSERT_EQ(pipe(errPipe), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dup2(errPipe[1], 2);
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 0, 7),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_mmap, 0, 5),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[1])),  // length, low half
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kSize, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[1]) + 4),  // high half
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOMEM),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog prog{static_cast<unsigned short>(std::size(filter)), filter};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &prog) != 0)
      _exit(99);
    execve(app.c_str(), argv, envp.data());
    _exit(98);
  }
  close(errPipe[1]);
  std::string err;
  char buf[4096];
  for (ssize_t n; (n = read(errPipe[0], buf, sizeof buf)) > 0;) err.append(buf, static_cast<size_t>(n));
  close(errPipe[0]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << err;
  EXPECT_EQ(WEXITSTATUS(status), 1) << err;
  EXPECT_NE(err.find("freeMemoy size=4294966272"), std::string::npos) << err;
}

// --help and --version answer without a display and start nothing; another
// long option is refused.
TEST(CommandLine, HelpAndVersionNeedNoDisplay) {
  struct Row {
    std::string arg;
    int status;
    std::string out, err;  // a part of each
  } rows[] = {
      {"--help", 0, "Usage: twinsift", ""},
      {"-h", 0, "Usage: twinsift", ""},
      {"--version", 0, "twinsift 0.", ""},
      {"--bogus", 2, "", "unknown option --bogus"},
  };
  for (const auto& r : rows) {
    test::ProcessResult p = test::run({"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "QT_QPA_PLATFORM",
                                       test::appPath(), r.arg});
    EXPECT_EQ(p.exitCode, r.status) << r.arg << ": " << p.err;
    EXPECT_NE(p.out.find(r.out), std::string::npos) << r.arg << ": " << p.out;
    EXPECT_NE(p.err.find(r.err), std::string::npos) << r.arg << ": " << p.err;
  }
}
