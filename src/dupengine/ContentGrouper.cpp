// SPDX-License-Identifier: GPL-3.0-or-later
#include "dupengine/ContentGrouper.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <utility>

#include "dupengine/DupLog.h"
#include "dupengine/FileReader.h"
#include "dupengine/ParallelFor.h"
#include "dupengine/ScratchBuffer.h"
#include "dupengine/algorithm.h"
#include "dupengine/crc.h"
#include "platform/FileSystems.h"

namespace twinsift::dup {
namespace {

constexpr size_t kLockstepMax = 16;   // files compared side by side in one job
constexpr size_t kChunk = 64u << 10;   // bytes read per file and round
constexpr unsigned kIoDepth = 64;      // threads, so reads in flight, once reads wait for the disk
constexpr size_t kHeadRun = 32;       // heads read per task, neighbours in the walk

// Open a candidate for its head or its whole contents; a file that cannot be
// opened is logged with the single-file matcher's lines and joins no group.
bool openHead(FileReader& file, const std::string& path) {
  if (file.open(path, FileReader::Pattern::Head)) return true;
  DUP_NOTE("open file:%s failed", path.c_str());
  return false;
}

// Each worker but the calling thread opens and closes its files in a
// descriptor table of its own: with one table for all, every open and close
// takes its lock, and many threads reading small files wait on it more than
// they read. (Nothing a worker opens outlives its task or leaves its thread.)
void ownDescriptorTable(std::thread::id caller) {
  thread_local bool own = false;
  if (own || std::this_thread::get_id() == caller) return;
  own = true;
  ::unshare(CLONE_FILES);
}

// The folder of the file last opened, kept open (O_PATH) for its neighbours.
struct FolderCache {
  std::string path;
  int fd = -1;
  ~FolderCache() {
    if (fd >= 0) ::close(fd);
  }
  // The folder of `file` (a path with a slash), or -1 if it cannot be opened.
  int of(std::string_view folder) {
    if (fd >= 0 && folder == path) return fd;
    if (fd >= 0) ::close(fd);
    path.assign(folder);
    fd = platform::openLongPath(path.empty() ? std::string("/") : path, O_PATH | O_DIRECTORY | O_CLOEXEC);
    return fd;
  }
};

// The same as a path's open: the folder is resolved as the whole path would
// be (links followed), then the name in it.
bool openHead(FileReader& file, FolderCache& folder, const std::string& path) {
  const size_t slash = path.rfind('/');
  const int dirFd = slash == std::string::npos ? -1 : folder.of(std::string_view(path).substr(0, slash));
  if (dirFd < 0) return openHead(file, path);
  const std::string name = path.substr(slash + 1);
  if (file.open(FileLocation{dirFd, name.c_str(), true, nullptr}, FileReader::Pattern::Head)) return true;
  DUP_NOTE("open file:%s failed", path.c_str());
  return false;
}

bool openWhole(FileReader& file, const std::string& path) {
  if (file.open(path, FileReader::Pattern::Whole)) return true;
  DUP_NOTE("open file :%s failed", path.c_str());
  return false;
}

}  // namespace

// Runs f(0) ... f(count - 1) like parallelFor, on `workers` threads while the
// reads find their pages cached. Once reads wait for the disk (f returns how
// many of its reads did, each task reading about perTask files; a few stray
// ones on a warm run aside), on kIoDepth threads, from then on for
// the later stages too: the disk then answers more requests the more are in
// flight, whatever the CPUs.
template <typename F>
void ContentGrouper::ioFor(size_t count, unsigned workers, F&& f, size_t perTask) {
  std::atomic<size_t> next{0}, waits{0};
  const size_t threads = std::min<size_t>(workers, count);
  const size_t extra = std::min<size_t>(std::max(kIoDepth, workers), count) - threads;
  std::vector<std::jthread> wide;  // spawned by the thread that widens, joined last
  std::function<void()> body;
  auto widen = [&] {
    for (size_t t = 0; t < extra; ++t) wide.emplace_back(body);
  };
  body = [&] {
    for (;;) {
      size_t i = next.fetch_add(1, std::memory_order_relaxed);
      if (i >= count) break;
      const size_t waited = f(i);
      if (!waited || m_wide.load(std::memory_order_relaxed)) continue;
      size_t w = waits.fetch_add(waited, std::memory_order_relaxed) + waited;
      if (diskBound(w, (i + 1) * perTask) && !m_wide.exchange(true)) widen();
    }
  };
  if (m_wide) widen();
  {
    std::vector<std::jthread> pool;
    for (size_t t = 1; t < threads; ++t) pool.emplace_back(body);
    body();
  }
  wide.clear();
}

// Files of one size whose head CRCs are equal: their contents decide.
struct ContentGrouper::Job {
  std::vector<uint32_t> members;  // ascending
  uint64_t size = 0;
  std::vector<Group> classes;     // found: each ascending, two or more
  bool finished = false;
  bool waited = false;            // a read waited for the disk
};

// The indices 0 ... n - 1 in ascending order of size, equal sizes in
// ascending order of index: a radix sort, stable, one pass per 11 bits of the
// largest size.
std::vector<uint32_t> ContentGrouper::sortedBySize(const std::vector<uint64_t>& sizes) {
  const size_t n = sizes.size();
  std::vector<uint32_t> order(n), other(n);
  for (uint32_t i = 0; i < n; ++i) order[i] = i;
  uint64_t largest = 0;
  for (uint64_t size : sizes) largest |= size;
  constexpr unsigned kBits = 11;
  constexpr size_t kRadix = size_t{1} << kBits;
  for (unsigned shift = 0; shift < 64 && (largest >> shift) != 0; shift += kBits) {
    std::vector<size_t> start(kRadix + 1, 0);
    for (uint64_t size : sizes) ++start[((size >> shift) & (kRadix - 1)) + 1];
    for (size_t d = 1; d <= kRadix; ++d) start[d] += start[d - 1];
    for (uint32_t i : order) other[start[(sizes[i] >> shift) & (kRadix - 1)]++] = i;
    order.swap(other);
  }
  return order;
}

unsigned ContentGrouper::ioDepth() { return kIoDepth; }

unsigned ContentGrouper::defaultWorkers() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

ContentGrouper::ContentGrouper(const std::vector<FileItemPtr>& items, const std::atomic<bool>& stop,
                               std::atomic<uint64_t>& progress, std::function<void(const std::string&)> onFile,
                               unsigned workers)
    : m_items(items),
      m_stop(stop),
      m_progress(progress),
      m_onFile(std::move(onFile)),
      m_workers(workers ? workers : defaultWorkers()) {}

void ContentGrouper::credit(uint64_t u) {
  uint64_t done = m_done.fetch_add(u, std::memory_order_relaxed) + u;
  uint64_t value = std::min(m_cap, done * m_cap / m_total);
  // Progress only rises, whatever order the workers finish in.
  uint64_t old = m_progress.load(std::memory_order_relaxed);
  while (old < value && !m_progress.compare_exchange_weak(old, value, std::memory_order_relaxed)) {
  }
}

std::vector<ContentGrouper::Group> ContentGrouper::run() {
  const size_t n = m_items.size();
  std::vector<Group> groups;
  if (n < 2) return groups;
  m_cap = (n - 1) * 100 / n;

  // The sizes, read once: the records lie all over the heap, so they are
  // read on all cores, and nothing below visits a record to learn a size.
  std::vector<uint64_t> sizes(n);
  constexpr size_t kGather = 4096;
  parallelFor((n + kGather - 1) / kGather, m_workers, [&](size_t r) {
    for (size_t i = r * kGather; i < std::min(n, (r + 1) * kGather); ++i) sizes[i] = m_items[i]->fileSize;
  });
  // Size buckets that keep the walk order inside each bucket.
  std::vector<uint32_t> order = sortedBySize(sizes);
  std::vector<std::pair<size_t, size_t>> buckets;  // ranges of `heads`
  std::vector<uint32_t> heads;                     // files that share their size
  for (size_t b = 0; b < n;) {
    size_t e = b + 1;
    while (e < n && sizes[order[e]] == sizes[order[b]]) ++e;
    if (e - b >= 2) {
      buckets.emplace_back(heads.size(), heads.size() + (e - b));
      heads.insert(heads.end(), order.begin() + static_cast<std::ptrdiff_t>(b),
                   order.begin() + static_cast<std::ptrdiff_t>(e));
    }
    b = e;
  }
  order = {};
  m_total = n - heads.size();
  for (uint32_t i : heads) m_total += 1 + units(sizes[i]);
  credit(n - heads.size());

  // Head CRCs of the files that share their size with another.
  struct Head {
    uint64_t crc = 0;
    bool ok = false;
  };
  std::vector<Head> head(heads.size());
  // A file shorter than the head is read whole here: its bytes are kept, so
  // that the content stage compares them without opening it again.
  m_shortAt.assign(n, -1);
  std::vector<int64_t> shortAt(heads.size(), -1);
  uint64_t shortBytes = 0;
  for (size_t j = 0; j < heads.size(); ++j) {
    const uint64_t size = sizes[heads[j]];
    if (size >= algorithm::kHead) continue;
    shortAt[j] = static_cast<int64_t>(shortBytes);
    shortBytes += size;
  }
  m_short.reset(new unsigned char[shortBytes]);
  m_uncached.assign(n, 0);
  // The heads are read in walk order, a run of neighbours per task: files of
  // one folder follow each other there, and each is opened relative to its
  // folder, which is looked up once per run instead of once per file.
  std::vector<uint32_t> walkOrder;
  {
    std::vector<uint32_t> at(n, UINT32_MAX);  // candidate -> its place in heads
    for (uint32_t j = 0; j < heads.size(); ++j) at[heads[j]] = j;
    walkOrder.reserve(heads.size());
    for (uint32_t j : at)
      if (j != UINT32_MAX) walkOrder.push_back(j);
  }
  const size_t run = std::clamp<size_t>(heads.size() / (8 * size_t{m_workers}), 1, kHeadRun);
  const std::thread::id caller = std::this_thread::get_id();
  ioFor((heads.size() + run - 1) / run, m_workers, [&](size_t r) {
    if (m_stop.load(std::memory_order_relaxed)) return size_t{0};
    ownDescriptorTable(caller);
    const size_t from = r * run, to = std::min(heads.size(), from + run);
    if (m_onFile) m_onFile(m_items[heads[walkOrder[from]]]->filePathName);
    FolderCache folder;
    size_t waited = 0;
    for (size_t w = from; w < to; ++w) {
      const size_t j = walkOrder[w];
      fileAttrbItem& item = *m_items[heads[j]];
      FileReader file;
      unsigned char buf[algorithm::kHead];
      if (openHead(file, folder, item.filePathName)) {
        if (shortAt[j] < 0 && m_wide.load(std::memory_order_relaxed)) file.askWhole();
        ssize_t got = file.readFull(buf, sizeof buf);
        if (got >= 0) {
          item.md5_1k = head[j].crc = crc::crc64(buf, static_cast<uint32_t>(got));
          head[j].ok = true;
          // Kept only when the file still ends where the walk saw it end.
          if (shortAt[j] >= 0 && static_cast<uint64_t>(got) == item.fileSize) {
            std::memcpy(m_short.get() + shortAt[j], buf, static_cast<size_t>(got));
            m_shortAt[heads[j]] = shortAt[j];
          } else if (shortAt[j] < 0) {
            m_uncached[heads[j]] = file.keepUncached();
          }
        }
      }
      waited += file.waited();
    }
    credit(to - from);
    return waited;
  }, run);
  if (m_stop) {
    forgetHandedOver();
    return groups;
  }

  // Equal size and head CRC: a job for the content stage.
  std::vector<Job> jobs;
  for (auto [b, e] : buckets) {
    std::vector<std::pair<uint64_t, uint32_t>> keyed;
    for (size_t j = b; j < e; ++j) {
      if (head[j].ok) {
        keyed.emplace_back(head[j].crc, heads[j]);
      } else {
        credit(units(sizes[heads[j]]));
      }
    }
    std::sort(keyed.begin(), keyed.end());
    for (size_t s = 0; s < keyed.size();) {
      size_t t = s + 1;
      while (t < keyed.size() && keyed[t].first == keyed[s].first) ++t;
      if (t - s >= 2) {
        Job job;
        job.size = sizes[keyed[s].second];
        for (size_t k = s; k < t; ++k) job.members.push_back(keyed[k].second);
        jobs.push_back(std::move(job));
      } else {
        credit(units(sizes[keyed[s].second]));
      }
      s = t;
    }
  }
  head = {};
  heads = {};

  // Largest work first, so that one big job does not start last.
  std::vector<size_t> schedule(jobs.size());
  for (size_t i = 0; i < jobs.size(); ++i) schedule[i] = i;
  std::sort(schedule.begin(), schedule.end(), [&](size_t a, size_t b) {
    return jobs[a].size * jobs[a].members.size() > jobs[b].size * jobs[b].members.size();
  });
  // The jobs cannot all be done sooner than the largest alone: taken largest
  // first, more threads than the whole work over the largest job's hardly end
  // them sooner, and each holds its read buffers (a few big files: 24 files
  // of 3 GB make 10 jobs and take 7 threads, not one per job).
  uint64_t work = 0, largest = 0;
  for (const Job& job : jobs) {
    const uint64_t w = job.members.size() * units(job.size);
    work += w;
    largest = std::max(largest, w);
  }
  const unsigned contentWorkers =
      largest ? static_cast<unsigned>(std::min<uint64_t>(m_workers, (work + largest - 1) / largest)) : m_workers;
  ioFor(schedule.size(), contentWorkers, [&](size_t s) {
    Job& job = jobs[schedule[s]];
    if (m_stop.load(std::memory_order_relaxed)) return false;
    ownDescriptorTable(caller);
    job.finished = confirm(job);
    return job.waited;
  });
  forgetHandedOver();
  m_short.reset();
  m_shortAt = {};

  // Everything before the first undecided file is final.
  uint32_t undecided = static_cast<uint32_t>(n);
  for (const Job& job : jobs) {
    if (!job.finished) undecided = std::min(undecided, job.members.front());
  }
  for (Job& job : jobs) {
    for (Group& c : job.classes) {
      if (c.front() < undecided) groups.push_back(std::move(c));
    }
  }
  std::sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) { return a.front() < b.front(); });

  if (undecided == n) {
    // The value taking each remaining file in turn as the reference ends on.
    std::vector<int32_t> classOf(n, -1);
    for (size_t g = 0; g < groups.size(); ++g) {
      for (uint32_t i : groups[g]) classOf[i] = static_cast<int32_t>(g);
    }
    std::vector<bool> claimed(n, false);
    uint64_t remaining = n, value = 0;
    for (uint32_t i = 0; i < n; ++i) {
      if (claimed[i]) continue;
      if (--remaining == 0) break;
      if (classOf[i] >= 0) {
        for (uint32_t m : groups[static_cast<size_t>(classOf[i])]) {
          if (m != i) claimed[m] = true;
        }
        remaining -= groups[static_cast<size_t>(classOf[i])].size() - 1;
      }
      value = (n - remaining) * 100 / n;
      if (remaining == 0) break;
    }
    m_progress = value;
  }
  // [R, m1, ..., mk] -> [m1, ..., mk, R]
  for (Group& g : groups) std::rotate(g.begin(), g.begin() + 1, g.end());
  return groups;
}

// The pages the head stage left cached for this file: its reader drops them.
void ContentGrouper::adopt(FileReader& file, uint32_t index) {
  if (m_uncached[index]) file.adoptUncached(std::exchange(m_uncached[index], 0));
}

// Drops what the head stage left cached of files the content stage did not
// open (their heads differed, or the search stopped).
void ContentGrouper::forgetHandedOver() {
  std::vector<uint32_t> left;
  for (uint32_t i = 0; i < m_uncached.size(); ++i) {
    if (m_uncached[i]) left.push_back(i);
  }
  ioFor(left.size(), m_workers, [&](size_t k) {
    FileReader file;
    if (file.open(m_items[left[k]]->filePathName, FileReader::Pattern::Head)) adopt(file, left[k]);
    return false;
  });
  m_uncached = {};
}

bool ContentGrouper::confirm(Job& job) {
  if (m_onFile) m_onFile(m_items[job.members.front()]->filePathName);
  if (std::all_of(job.members.begin(), job.members.end(), [&](uint32_t i) { return m_shortAt[i] >= 0; }))
    return confirmInMemory(job);
  return job.members.size() <= kLockstepMax ? confirmLockstep(job) : confirmByCrc(job);
}

// Files shorter than the head, all read whole by the head stage: their bytes
// are compared where they were kept.
bool ContentGrouper::confirmInMemory(Job& job) {
  const size_t size = static_cast<size_t>(job.size);
  auto bytes = [&](uint32_t i) { return m_short.get() + m_shortAt[i]; };
  std::vector<uint32_t> order = job.members;  // ascending; a stable sort keeps each class so
  std::stable_sort(order.begin(), order.end(),
                   [&](uint32_t a, uint32_t b) { return std::memcmp(bytes(a), bytes(b), size) < 0; });
  for (size_t s = 0; s < order.size();) {
    size_t t = s + 1;
    while (t < order.size() && std::memcmp(bytes(order[s]), bytes(order[t]), size) == 0) ++t;
    if (t - s >= 2) {
      Group g(order.begin() + static_cast<std::ptrdiff_t>(s), order.begin() + static_cast<std::ptrdiff_t>(t));
      for (uint32_t i : g) m_items[i]->md5 = m_items[i]->md5_1k;  // the head is the whole file
      job.classes.push_back(std::move(g));
    }
    s = t;
  }
  for (size_t m = 0; m < job.members.size(); ++m) credit(units(job.size));
  return true;
}

// Reads the job's files side by side, chunk by chunk: each file once, its CRC
// on the way, and the classes of equal bytes split wherever a chunk differs.
// A file left alone in its class stops being read.
bool ContentGrouper::confirmLockstep(Job& job) {
  const size_t k = job.members.size();
  const size_t chunk = static_cast<size_t>(std::min<uint64_t>(kChunk, job.size + 1));
  struct Member {
    uint32_t index;
    FileReader file;
    uint64_t crc = crc::kStart;
    ssize_t got = 0;
    uint64_t credited = 0;
  };
  std::vector<Member> members(k);
  unsigned char* buffers = ScratchBuffer::local().get(k * chunk);
  if (!buffers) {  // no memory for the buffers: these files join no group
    for (size_t m = 0; m < k; ++m) credit(units(job.size));
    return true;
  }
  auto buf = [&](size_t m) { return buffers + m * chunk; };
  auto finish = [&](size_t m) {
    job.waited = job.waited || members[m].file.waited();
    members[m].file.close();
    uint64_t all = units(job.size);
    if (all > members[m].credited) credit(all - members[m].credited);
    members[m].credited = all;
  };

  std::vector<std::vector<size_t>> classes(1);
  for (size_t m = 0; m < k; ++m) {
    members[m].index = job.members[m];
    if (openWhole(members[m].file, m_items[job.members[m]]->filePathName)) {
      adopt(members[m].file, job.members[m]);
      classes[0].push_back(m);
    } else {
      finish(m);
    }
  }
  if (classes[0].size() < 2) {
    for (size_t m : classes[0]) finish(m);
    return true;
  }

  while (!classes.empty()) {
    if (m_stop.load(std::memory_order_relaxed)) return false;
    std::vector<std::vector<size_t>> next;
    for (auto& cls : classes) {
      std::vector<std::vector<size_t>> split;
      for (size_t m : cls) {
        Member& mb = members[m];
        mb.got = mb.file.readFull(buf(m), chunk);
        if (mb.got < 0) {  // a read failing part-way: no CRC, no group
          finish(m);
          continue;
        }
        mb.crc = crc::update(mb.crc, buf(m), static_cast<size_t>(mb.got));
        uint64_t read = mb.file.position() >> 20;
        if (read > mb.credited) {
          credit(read - mb.credited);
          mb.credited = read;
        }
        auto same = std::find_if(split.begin(), split.end(), [&](const std::vector<size_t>& s) {
          const Member& rep = members[s.front()];
          return rep.got == mb.got && std::memcmp(buf(s.front()), buf(m), static_cast<size_t>(mb.got)) == 0;
        });
        if (same == split.end()) {
          split.push_back({m});
        } else {
          same->push_back(m);
        }
      }
      for (auto& s : split) {
        if (s.size() < 2) {
          finish(s.front());
        } else if (static_cast<size_t>(members[s.front()].got) < chunk) {  // the end of these files
          Group g;
          for (size_t m : s) {
            m_items[members[m].index]->md5 = members[m].crc;
            g.push_back(members[m].index);
            finish(m);
          }
          job.classes.push_back(std::move(g));
        } else {
          next.push_back(std::move(s));
        }
      }
    }
    classes = std::move(next);
  }
  return true;
}

// Many files of one size and head: CRC each alone, then confirm the files of
// equal CRC against the first of each set of equal bytes.
bool ContentGrouper::confirmByCrc(Job& job) {
  std::vector<std::pair<uint64_t, uint32_t>> keyed;
  for (uint32_t i : job.members) {
    if (m_stop.load(std::memory_order_relaxed)) return false;
    fileAttrbItem& item = *m_items[i];
    FileReader file;
    bool ok = openWhole(file, item.filePathName);
    if (ok) adopt(file, i);
    uint64_t value = crc::kStart;
    uint64_t credited = 0;
    unsigned char* buf = ScratchBuffer::local().get(kChunk);
    ok = ok && buf;
    while (ok) {
      ssize_t got = file.readFull(buf, kChunk);
      if (got < 0) ok = false;
      if (got <= 0) break;
      value = crc::update(value, buf, static_cast<size_t>(got));
      uint64_t read = file.position() >> 20;
      if (read > credited) credit(read - credited), credited = read;
      if (static_cast<size_t>(got) < kChunk) break;
    }
    credit(units(job.size) - std::min(credited, units(job.size)));
    job.waited = job.waited || file.waited();
    if (!ok) continue;
    item.md5 = value;
    keyed.emplace_back(value, i);
  }
  std::sort(keyed.begin(), keyed.end());
  for (size_t s = 0; s < keyed.size();) {
    size_t t = s + 1;
    while (t < keyed.size() && keyed[t].first == keyed[s].first) ++t;
    std::vector<Group> sets;
    for (size_t x = s; x < t; ++x) {
      if (m_stop.load(std::memory_order_relaxed)) return false;
      const std::string& path = m_items[keyed[x].second]->filePathName;
      auto same = std::find_if(sets.begin(), sets.end(), [&](const Group& g) {
        return sameContents(m_items[g.front()]->filePathName, path);
      });
      if (same == sets.end()) {
        sets.push_back({keyed[x].second});
      } else {
        same->push_back(keyed[x].second);
      }
    }
    for (auto& g : sets) {
      if (g.size() >= 2) job.classes.push_back(std::move(g));
    }
    s = t;
  }
  return true;
}

}  // namespace twinsift::dup
