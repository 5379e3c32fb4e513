// The memory file as the filter uses it: one byte per request.
#include <benchmark/benchmark.h>

#include "bench/bench_inputs.h"

namespace vantor {
namespace {

constexpr size_t text_bytes = 1 << 20;

void mem_file_read_byte(benchmark::State &state) {
  std::unique_ptr<mem_file_t> file = bench::mem_file_of(bench::crlf_text(text_bytes, 1));
  for (auto _ : state) {
    file->position = 0;
    for (size_t i = 0; i < text_bytes; ++i) {
      uint8_t byte;
      if (!file->read_direct(&byte, 1)) state.SkipWithError("read failed");
      benchmark::DoNotOptimize(byte);
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text_bytes));
}
BENCHMARK(mem_file_read_byte);

// Through file_t::read, as any holder of a plain file_t pointer reads.
void mem_file_read_byte_virtual(benchmark::State &state) {
  std::unique_ptr<mem_file_t> memory = bench::mem_file_of(bench::crlf_text(text_bytes, 1));
  file_t *file = memory.get();
  for (auto _ : state) {
    file->position = 0;
    for (size_t i = 0; i < text_bytes; ++i) {
      uint8_t byte;
      if (!file->read(&byte, 1)) state.SkipWithError("read failed");
      benchmark::DoNotOptimize(byte);
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text_bytes));
}
BENCHMARK(mem_file_read_byte_virtual);

// Each iteration fills a new file, so page creation is counted too.
void mem_file_write_byte(benchmark::State &state) {
  for (auto _ : state) {
    std::unique_ptr<mem_file_t> file = create_mem_file();
    for (size_t i = 0; i < text_bytes; ++i) {
      uint8_t byte = uint8_t(i);
      if (!file->write_direct(&byte, 1)) state.SkipWithError("write failed");
    }
    benchmark::DoNotOptimize(file->size);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text_bytes));
}
BENCHMARK(mem_file_write_byte);

// A new file filled in 4096-byte requests, as a copy into memory fills it:
// page creation and the first touch of fresh memory are counted, which is
// what the page pool's slabs are for.
void mem_file_fill_blocks(benchmark::State &state) {
  const size_t bytes = size_t(state.range(0));
  const std::string block = bench::crlf_text(4096, 3);
  for (auto _ : state) {
    std::unique_ptr<mem_file_t> file = create_mem_file();
    for (size_t at = 0; at < bytes; at += block.size())
      if (file == nullptr || !file->write_direct(block.data(), uint32_t(block.size())))
        state.SkipWithError("write failed");
    benchmark::DoNotOptimize(file->size);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(mem_file_fill_blocks)->Arg(1 << 20)->Arg(64 << 20)->Unit(benchmark::kMillisecond);

// The filter's loop: every byte but 13 from one memory file into another.
void mem_file_filter_crlf(benchmark::State &state) {
  std::unique_ptr<mem_file_t> source = bench::mem_file_of(bench::crlf_text(text_bytes, 2));
  for (auto _ : state) {
    std::unique_ptr<mem_file_t> target = create_mem_file();
    source->position = 0;
    for (size_t i = 0; i < text_bytes; ++i) {
      uint8_t byte;
      if (!source->read_direct(&byte, 1)) state.SkipWithError("read failed");
      if (byte == 13) continue;
      if (!target->write_direct(&byte, 1)) state.SkipWithError("write failed");
    }
    benchmark::DoNotOptimize(target->size);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text_bytes));
}
BENCHMARK(mem_file_filter_crlf);

}  // namespace
}  // namespace vantor
