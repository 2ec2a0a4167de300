// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/NotificationCenter.h"

using twinsift::platform::Notification;
using twinsift::platform::NotificationCenter;

// Exercises the notification center, where an observer is known by an address, here that of a
// local variable, and a notification name. Posting runs the matching handlers on the calling
// thread before post returns, and the tests count the calls or record what the handlers saw. The
// last two use more threads to check that observers may come and go during a post, and that
// removal waits for a handler at work elsewhere.
TEST(NotificationCenter, DeliversNameObjectAndUserInfoOnThePostingThread) {
  NotificationCenter center;
  int token = 0;
  std::string got;
  std::thread::id where;
  center.addObserver(&token, "ScanSingleFolder", [&](const Notification& n) {
    got = n.info<std::string>("FolderPath") + "|" + std::any_cast<std::string>(n.object);
    where = std::this_thread::get_id();
  });
  center.post("Other");
  EXPECT_TRUE(got.empty());
  std::thread worker([&] { center.post("ScanSingleFolder", std::string("obj"), {{"FolderPath", std::string("/tmp")}}); });
  // Taken before the join, since a joined thread object no longer reports its id.
  const auto workerId = worker.get_id();
  worker.join();
  EXPECT_EQ(got, "/tmp|obj");
  EXPECT_EQ(where, workerId);
}

TEST(NotificationCenter, RemovedObserverIsNotCalledAndMayRemoveItselfInItsHandler) {
  NotificationCenter center;
  int a = 0, b = 0;
  int calls = 0;
  center.addObserver(&a, "n", [&](const Notification&) {
    ++calls;
    // Removal waits for running handlers, but here it must not wait for the very handler that
    // calls it.
    center.removeObserver(&a);
  });
  center.addObserver(&b, "n", [&](const Notification&) { ++calls; });
  center.post("n");
  center.post("n");
  // The first post reaches both handlers, the second only b's: 2 + 1 = 3.
  EXPECT_EQ(calls, 3);
  center.removeObserver(&b, "n");
  center.post("n");
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(center.observerCount(), 0u);
}

TEST(NotificationCenter, PostingFromTwoThreadsWhileObserversComeAndGo) {
  NotificationCenter center;
  std::atomic<int> calls{0};
  int keep = 0;
  center.addObserver(&keep, "tick", [&](const Notification&) { calls.fetch_add(1); });
  std::atomic<bool> stop{false};
  std::thread churn([&] {
    int tokens[16];
    while (!stop) {
      for (auto& t : tokens) center.addObserver(&t, "tick", [](const Notification&) {});
      for (auto& t : tokens) center.removeObserver(&t);
    }
  });
  std::thread p1([&] { for (int i = 0; i < 2000; ++i) center.post("tick"); });
  std::thread p2([&] { for (int i = 0; i < 2000; ++i) center.post("tick"); });
  p1.join();
  p2.join();
  stop = true;
  churn.join();
  // The churned observers count nothing, so the steady one gives 2 x 2000 calls, none lost or
  // doubled.
  EXPECT_EQ(calls.load(), 4000);
}

TEST(NotificationCenter, RemoveWaitsForAHandlerRunningOnAnotherThread) {
  NotificationCenter center;
  int token = 0;
  std::atomic<bool> entered{false}, finished{false};
  center.addObserver(&token, "slow", [&](const Notification&) {
    entered = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    finished = true;
  });
  std::thread poster([&] { center.post("slow"); });
  while (!entered) std::this_thread::yield();
  // The handler is known to have started its 100 ms sleep, so a removal that did not wait would
  // find finished still false.
  center.removeObserver(&token);
  EXPECT_TRUE(finished.load());
  poster.join();
}
