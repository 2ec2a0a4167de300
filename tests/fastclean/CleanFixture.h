// SPDX-License-Identifier: GPL-3.0-or-later
// A temporary home with the XDG variables pointed into it, the system
// targets' folders and the package locks in fixture folders, and a clean
// run the way the fast-clean window runs it: the scan on a serial queue,
// and the deletion queued from the scan's "ScanOperationFinish".
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "fastclean/BrowseFolderOperation.h"
#include "fastclean/CleanTargets.h"
#include "fastclean/DeleteFolderOperation.h"
#include "fastclean/FastCleanNotifications.h"
#include "platform/NotificationCenter.h"
#include "removal/FolderUtilities.h"
#include "support/TestSupport.h"

namespace twinsift::test {

// Every notification posted while alive, in order; `hook` runs in the
// posting thread after it is recorded.
class NoteRecorder {
 public:
  struct Note {
    std::string name;
    std::string path;  // "FolderPath" or "FilePath"
    uint64_t size = 0;  // "FileSize" or "FolderSize"
    uint64_t count = 0;  // "FileCount"
    std::string reason;
  };
  using Hook = std::function<void(const platform::Notification&)>;

  // Registers under `this`, the same key the destructor removes. An empty hook is allowed and is
  // skipped when a note arrives.
  explicit NoteRecorder(Hook hook = {}) : m_hook(std::move(hook)) {
    platform::NotificationCenter::defaultCenter().addObserver(this, "", [this](const platform::Notification& n) {
      {
        // Notes can arrive on the queue's worker while the test thread reads the list, so this
        // append and the copy made in notes() share the mutex.
        std::lock_guard lock(m_mutex);
        Note note{n.name, n.info<std::string>(fastclean::notes::kFolderPath), 0, 0, {}};
        // FilePath is consulted only when FolderPath came back empty, so a notification that
        // carries both is recorded under its folder.
        if (note.path.empty()) note.path = n.info<std::string>(fastclean::notes::kFilePath);
        // The FolderSize lookup is the fallback argument of the FileSize lookup, so one field
        // serves file and folder notifications.
        note.size = n.info<uint64_t>(fastclean::notes::kFileSize, n.info<uint64_t>(fastclean::notes::kFolderSize));
        note.count = n.info<uint64_t>(fastclean::notes::kFileCount);
        note.reason = n.info<std::string>(fastclean::notes::kReason);
        m_notes.push_back(std::move(note));
      }
      // Called after the lock's scope has closed: std::mutex is not recursive, so a hook that used
      // notes() or count() under the lock would deadlock. The call is synchronous, which lets a
      // test change files before the posting code goes on.
      if (m_hook) m_hook(n);
    });
  }
  ~NoteRecorder() { platform::NotificationCenter::defaultCenter().removeObserver(this); }

  // Hands out a copy, so names(), count() and paths() can loop over it without holding the lock.
  std::vector<Note> notes() const {
    std::lock_guard lock(m_mutex);
    return m_notes;
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& n : notes()) out.push_back(n.name);
    return out;
  }
  size_t count(const std::string& name) const {
    size_t k = 0;
    for (const auto& n : notes()) k += n.name == name;
    return k;
  }
  std::vector<std::string> paths(const std::string& name) const {
    std::vector<std::string> out;
    for (const auto& n : notes())
      if (n.name == name) out.push_back(n.path);
    return out;
  }

 private:
  mutable std::mutex m_mutex;
  std::vector<Note> m_notes;
  Hook m_hook;
};

class CleanFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* v : {"HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"}) {
      const char* old = std::getenv(v);
      // Saved before the setenv calls below overwrite it. An unset variable is kept as nullopt,
      // distinct from an empty string, so TearDown can unset it again.
      m_saved.emplace_back(v, old ? std::optional<std::string>(old) : std::nullopt);
    }
    ::chmod(m_home.path().c_str(), 0755);
    ::setenv("HOME", m_home.path().c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (m_home / ".cache").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (m_home / ".config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (m_home / ".local/share").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (m_home / ".local/state").c_str(), 1);
    m_sys.mkdir("cache");
    m_sys.mkdir("log");
    // The folder has to exist beforehand: a test that takes the dpkg lock creates the lock file
    // with O_CREAT, which does not create parent folders.
    m_sys.mkdir("lib/dpkg");
    fastclean::CleanTargets::setEnvironmentForTesting(
        {[this](int kind) -> std::vector<std::string> {
           // Only kinds 0 and 2 are redirected to fixture folders. Other kinds go through the
           // regular lookup, which sees the HOME and XDG values set above.
           if (kind == 0) return {m_sys / "cache"};
           if (kind == 2) return {m_sys / "log"};
           return removal::FolderUtilities::getFolderPath(kind);
         },
         {m_sys / "lib/dpkg/lock-frontend", m_sys / "cache/apt/archives/lock"}});
    // Captures `this` and reads m_volumes at call time, so a test can fill the list after SetUp
    // has run.
    removal::FolderUtilities::setLocalVolumeSource([this] { return m_volumes; });
  }
  void TearDown() override {
    // Both replacements hold lambdas that capture this fixture, so they have to be dropped before
    // it is destroyed.
    fastclean::CleanTargets::setEnvironmentForTesting({});
    removal::FolderUtilities::setLocalVolumeSource({});
    for (auto& [name, value] : m_saved) {
      if (value) ::setenv(name.c_str(), value->c_str(), 1);
      else ::unsetenv(name.c_str());
    }
  }

  static std::vector<fastclean::CleanRoot> rootsOf(std::initializer_list<int> kinds) {
    std::vector<fastclean::CleanRoot> roots;
    for (int k : kinds)
      for (auto& r : fastclean::CleanTargets::rootsOfKind(k)) roots.push_back(std::move(r));
    return roots;
  }

  struct Run {
    std::shared_ptr<const fastclean::CleanPlan> plan;
    std::optional<fastclean::CleanSummary> summary;  // none when nothing was deleted
    std::shared_ptr<fastclean::DeleteFolderOperation> deletion;
    std::vector<std::string> plannedPaths() const {
      std::vector<std::string> out;
      for (const auto& i : plan->items) out.push_back(i.path);
      return out;
    }
  };

  // Scans `roots` and, with `remove`, deletes what the scan found.
  // `hook` sees every notification on the worker.
  Run clean(const std::vector<fastclean::CleanRoot>& roots, bool remove = true,
            const NoteRecorder::Hook& hook = {}) {
    fastclean::OperationQueue queue;
    auto scan = std::make_shared<fastclean::BrowseFolderOperation>(roots);
    Run run;
    // Built before the scan is queued, so no notification of the run is missed. The hook goes
    // first: on the scan's finish it can change files or take a lock before the deletion even
    // exists.
    NoteRecorder recorder([&](const platform::Notification& n) {
      if (hook) hook(n);
      if (remove && n.name == fastclean::notes::kScanOperationFinish) {
        run.deletion = std::make_shared<fastclean::DeleteFolderOperation>(scan->plan());
        // The order matters: cancelling after addOperation would cancel the deletion just queued.
        queue.cancelAllOperations();
        queue.addOperation(run.deletion);
      }
    });
    // Set before the scan is queued, because hooks read it on the worker as soon as the scan
    // starts posting.
    m_queue = &queue;
    queue.addOperation(scan);
    // Also covers the deletion, which is added while the scan's own notification is still being
    // handled.
    queue.waitUntilAllOperationsAreFinished();
    m_queue = nullptr;
    m_lastNotes = recorder.notes();
    run.plan = scan->plan();
    // With `remove` false, or when the scan never posted its finish, there is no deletion and the
    // summary stays empty.
    if (run.deletion) run.summary = run.deletion->summary();
    return run;
  }

  size_t notesNamed(const std::string& name) const {
    size_t k = 0;
    for (const auto& n : m_lastNotes) k += n.name == name;
    return k;
  }

  TempDir m_home;
  TempDir m_sys;
  std::vector<std::string> m_volumes;
  fastclean::OperationQueue* m_queue = nullptr;  // the running clean's, for hooks that cancel
  std::vector<NoteRecorder::Note> m_lastNotes;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

}  // namespace twinsift::test
