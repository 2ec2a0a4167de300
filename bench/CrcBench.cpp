// SPDX-License-Identifier: GPL-3.0-or-later
// Throughput of the CRC-64 beside memcpy's, and of a warm whole-file read
// through FileReader (cache probe and advice) beside plain pread().
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dupengine/FileReader.h"
#include "dupengine/crc.h"

using namespace twinsift::dup;

namespace {

// Input is prepared before each timed loop, so the loops measure the operation under test and not
// the setup. The two memory benchmarks take their data from buffer() at 1 KiB, 128 KiB and 4 MiB.
// The two file benchmarks share the file made by warmFile() and the same chunk size, so their
// figures can be set side by side. Each one reports a byte count, from which the library derives
// the throughput.
std::vector<unsigned char> buffer(size_t n) {
  std::vector<unsigned char> v(n);
  // The product is formed before the shift, and the cast keeps the low eight bits: i = 1 gives
  // 324027, stored as 187. The content is the same on every run.
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<unsigned char>(i * 2654435761u >> 13);
  return v;
}

void Crc64(benchmark::State& state) {
  auto buf = buffer(static_cast<size_t>(state.range(0)));
  uint64_t v = crc::kStart;
  for (auto _ : state) {
    // Each result seeds the next call, so the iterations depend on one another and none can be
    // dropped.
    v = crc::update(v, buf.data(), buf.size());
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(Crc64)->Arg(1024)->Arg(128 << 10)->Arg(4 << 20);

void Memcpy(benchmark::State& state) {
  auto src = buffer(static_cast<size_t>(state.range(0)));
  std::vector<unsigned char> dst(src.size());
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), src.size());
    // Nothing reads dst, so without this barrier the compiler could remove the copy.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(Memcpy)->Arg(1024)->Arg(128 << 10)->Arg(4 << 20);

// A 256 MiB file in the page cache, read in 128 KiB chunks.
const std::string& warmFile() {
  // A static local is initialised once, so the file is written on the first call and later calls
  // only return its path.
  static std::string path = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string p = std::string(tmp && *tmp ? tmp : "/tmp") + "/twinsift-bench-warm";
    int fd = ::open(p.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
    auto chunk = buffer(1 << 20);
    for (int i = 0; i < 256; ++i) (void)!::write(fd, chunk.data(), chunk.size());
    ::close(fd);
    return p;
  }();
  return path;
}

// Reads the file once so that it is in the cache before timing starts.
void warmUp() {
  std::vector<unsigned char> buf(1 << 20);
  int fd = ::open(warmFile().c_str(), O_RDONLY);
  while (::read(fd, buf.data(), buf.size()) > 0) {
  }
  ::close(fd);
}

void ReadWarmPlain(benchmark::State& state) {
  warmUp();
  std::vector<unsigned char> buf(128 << 10);
  for (auto _ : state) {
    int fd = ::open(warmFile().c_str(), O_RDONLY);
    off_t at = 0;
    while (ssize_t n = ::pread(fd, buf.data(), buf.size(), at)) at += n;
    ::close(fd);
    // SetBytesProcessed() replaces the stored value, so the earlier iterations' bytes are added
    // back in.
    state.SetBytesProcessed(state.bytes_processed() + at);
  }
}
BENCHMARK(ReadWarmPlain)->Unit(benchmark::kMillisecond);

void ReadWarmAdvised(benchmark::State& state) {
  warmUp();
  std::vector<unsigned char> buf(128 << 10);
  for (auto _ : state) {
    FileReader file;
    file.open(warmFile(), FileReader::Pattern::Whole);
    int64_t total = 0;
    while (ssize_t n = file.readFull(buf.data(), buf.size())) total += n;
    state.SetBytesProcessed(state.bytes_processed() + total);
  }
}
BENCHMARK(ReadWarmAdvised)->Unit(benchmark::kMillisecond);

}  // namespace
