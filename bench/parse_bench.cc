// The two text checks on well-formed input, in bytes per second.
#include <benchmark/benchmark.h>

#include "bench/bench_inputs.h"
#include "tools/conv/scrivel/mat/mat_parse.h"
#include "tools/conv/scrivel/zox/zox_parse.h"

namespace vantor {
namespace {

void zox_parse(benchmark::State &state) {
  std::unique_ptr<mem_file_t> file = bench::mem_file_of(bench::unit_text(size_t(state.range(0)), 6));
  for (auto _ : state) {
    if (!zox_parse_file("bench", "units.zox", file.get())) state.SkipWithError("parse failed");
  }
  // Throughput uses the file's real size, which is slightly above range(0) because unit_text
  // overshoots.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file->size));
}
// Runs on 1 MiB and 8 MiB inputs, reported in milliseconds.
BENCHMARK(zox_parse)->Arg(1 << 20)->Arg(8 << 20)->Unit(benchmark::kMillisecond);

void mat_parse(benchmark::State &state) {
  // Seed 7 with the same size gives the same material text as lsp_check_mat.
  std::unique_ptr<mem_file_t> file = bench::mem_file_of(bench::material_text(size_t(state.range(0)), 7));
  for (auto _ : state) {
    if (!mat_parse_file("bench", "m.mat", file.get())) state.SkipWithError("parse failed");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file->size));
}
BENCHMARK(mat_parse)->Arg(1 << 20)->Arg(8 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vantor
