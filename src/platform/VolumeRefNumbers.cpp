// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/VolumeRefNumbers.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <tuple>

namespace twinsift::platform {
namespace {

using Key = std::tuple<int, unsigned, unsigned, std::string>;

Key keyOf(const MountEntry& m) { return {m.mountId, m.major, m.minor, m.mountPoint}; }

// byMount and byRef are inverses of each other and change together under the mutex. `next` is an
// int so that it can pass 32767 and be compared with INT16_MAX without overflow.
struct Registry {
  std::mutex mutex;
  std::map<Key, int16_t> byMount;
  std::map<int16_t, Key> byRef;
  int next = 1;
};

Registry& registry() {
  static Registry* r = new Registry;  // lives until exit
  return *r;
}

}  // namespace

int16_t VolumeRefNumbers::refFor(const MountEntry& m) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  Key key = keyOf(m);
  if (auto it = r.byMount.find(key); it != r.byMount.end()) return it->second;
  // After 32767 mounts in one run the numbers come round again, oldest first.
  if (r.next > INT16_MAX) r.next = 1;
  const auto ref = static_cast<int16_t>(r.next++);
  if (auto old = r.byRef.find(ref); old != r.byRef.end()) {
    // The previous holder leaves byMount first, while `old` still gives access to its key. Left
    // there, it would share its number with the new mount.
    r.byMount.erase(old->second);
    r.byRef.erase(old);
  }
  r.byMount[key] = ref;
  r.byRef[ref] = key;
  return ref;
}

std::optional<MountEntry> VolumeRefNumbers::find(int16_t ref, const std::vector<MountEntry>& table) {
  Key key;
  {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.byRef.find(ref);
    if (it == r.byRef.end()) return std::nullopt;
    // Copying the key lets the lock go before the table is scanned.
    key = it->second;
  }
  for (const auto& m : table)
    if (keyOf(m) == key) return m;
  return std::nullopt;
}

}  // namespace twinsift::platform
