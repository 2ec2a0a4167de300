// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/MainThread.h"

using namespace twinsift::platform;

TEST(MainThread, WithoutExecutorRunsInline) {
  MainThread::setExecutor(nullptr);
  int v = 0;
  MainThread::sync([&] { v = 1; });
  MainThread::async([&] { v = 2; });
  EXPECT_EQ(v, 2);
  EXPECT_TRUE(MainThread::isMainThread());
}

TEST(MainThread, SyncFromAWorkerWaitsForTheMainThread) {
  auto main = std::make_shared<ManualMainThread>();
  MainThread::setExecutor(main);
  std::atomic<bool> returned{false};
  bool ranOnMain = false;
  std::thread worker([&] {
    EXPECT_FALSE(MainThread::isMainThread());
    MainThread::sync([&] { ranOnMain = MainThread::isMainThread(); });
    returned = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(returned.load());  // nothing ran yet: the main thread has not drained
  EXPECT_TRUE(main->drainUntil([&] { return returned.load(); }, std::chrono::seconds(5)));
  worker.join();
  EXPECT_TRUE(ranOnMain);
  // On the main thread itself sync runs inline rather than deadlocking.
  int v = 0;
  MainThread::sync([&] { v = 7; });
  EXPECT_EQ(v, 7);
  MainThread::setExecutor(nullptr);
}
