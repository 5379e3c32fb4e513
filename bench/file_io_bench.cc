// System files through the file service and its io_pump thread.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/bench_inputs.h"
#include "vcore/ufs/fs_copy.h"
#include "vcore/ufs/fs_device.h"

namespace vantor {
namespace {

// A file on disk for the length of one benchmark, removed afterwards.
class disk_file_t {
 public:
  explicit disk_file_t(const std::string &bytes) {
    char pattern[] = "/tmp/scrivel_bench_XXXXXX";
    int descriptor = mkstemp(pattern);
    path = pattern;
    if (descriptor >= 0) {
      ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
      (void)written;
      ::close(descriptor);
    }
  }
  ~disk_file_t() { std::remove(path.c_str()); }
  std::string path;
};

std::unique_ptr<file_t> open_system(const std::string &path, open_mode_t mode) {
  return system_device->open(path.c_str(), mode);
}

// file_t::read of one byte at a time: one system read per 8192 bytes.
void cached_read_byte(benchmark::State &state) {
  const size_t bytes = 1 << 20;
  disk_file_t disk(bench::crlf_text(bytes, 3));
  std::unique_ptr<file_t> file = open_system(disk.path, open_mode_read_only);
  if (!file) {
    state.SkipWithError("open failed");
    return;
  }
  for (auto _ : state) {
    file->position = 0;
    for (size_t i = 0; i < bytes; ++i) {
      uint8_t byte;
      if (!file->read(&byte, 1)) state.SkipWithError("read failed");
      benchmark::DoNotOptimize(byte);
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(cached_read_byte);

// fs_copy_file from disk into a memory file: 4096-byte blocks, each a pump
// round trip.
void fs_copy_disk_to_memory(benchmark::State &state) {
  const size_t bytes = size_t(state.range(0));
  disk_file_t disk(bench::crlf_text(bytes, 4));
  std::unique_ptr<file_t> file = open_system(disk.path, open_mode_read_only);
  if (!file) {
    state.SkipWithError("open failed");
    return;
  }
  for (auto _ : state) {
    std::unique_ptr<mem_file_t> memory = create_mem_file();
    if (!fs_copy_file(memory.get(), file.get())) state.SkipWithError("copy failed");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(fs_copy_disk_to_memory)->Arg(1 << 16)->Arg(4 << 20);

// fs_copy_file from a memory file to a new disk file.
void fs_copy_memory_to_disk(benchmark::State &state) {
  const size_t bytes = size_t(state.range(0));
  std::unique_ptr<mem_file_t> memory = bench::mem_file_of(bench::crlf_text(bytes, 5));
  disk_file_t disk("");
  for (auto _ : state) {
    std::unique_ptr<file_t> file = open_system(disk.path, open_mode_create_truncate);
    if (!file || !fs_copy_file(file.get(), memory.get())) state.SkipWithError("copy failed");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(fs_copy_memory_to_disk)->Arg(1 << 16)->Arg(4 << 20);

// One request through the pump and back: post, queue, issue, complete, signal.
void pump_round_trip(benchmark::State &state) {
  disk_file_t disk("x");
  std::unique_ptr<file_t> file = open_system(disk.path, open_mode_read_only);
  if (!file) {
    state.SkipWithError("open failed");
    return;
  }
  for (auto _ : state) {
    uint8_t byte;
    io_request_t request = file->read_request(&byte, 1, 0);
    if (request == nullptr || !file->wait(request)) state.SkipWithError("request failed");
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(pump_round_trip)->UseRealTime();

}  // namespace
}  // namespace vantor
