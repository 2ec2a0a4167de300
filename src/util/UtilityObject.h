// SPDX-License-Identifier: GPL-3.0-or-later
// Process-wide flags and counters shared by the screens.
#pragma once

#include <atomic>
#include <cstdint>

namespace twinsift::util {

class UtilityObject {
 public:
  static UtilityObject& getMyObject();

  // Notification bubbles created so far / shown now.
  int32_t totalBubbleCount() const { return m_totalBubbleCount.load(); }
  void setTotalBubbleCount(int32_t v) { m_totalBubbleCount.store(v); }
  int32_t liveBubbleCount() const { return m_liveBubbleCount.load(); }
  void setLiveBubbleCount(int32_t v) { m_liveBubbleCount.store(v); }
  // YES while administrator rights obtained through the padlock are held;
  // read by removal workers, hence atomic.
  bool isOpenLocked() const { return m_isOpenLocked.load(); }
  void setIsOpenLocked(bool v) { m_isOpenLocked.store(v); }
  bool isCanBeAction() const { return m_isCanBeAction.load(); }
  void setIsCanBeAction(bool v) { m_isCanBeAction.store(v); }

 private:
  UtilityObject() = default;
  std::atomic<int32_t> m_totalBubbleCount{0};
  std::atomic<int32_t> m_liveBubbleCount{0};
  std::atomic<bool> m_isOpenLocked{false};
  std::atomic<bool> m_isCanBeAction{true};
};

}  // namespace twinsift::util
