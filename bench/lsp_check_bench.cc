// scrivel-lsp's check of a document against the tool's parse of the same
// bytes (zox_parse, mat_parse in parse_bench.cc, the peers): what the
// server adds is the copy into a memory file, the message capture and an
// edit of the text. Target: 1 MiB in at most 20 ms.
#include <benchmark/benchmark.h>

#include "bench/bench_inputs.h"
#include "tools/lsp/document_check.h"
#include "tools/lsp/document_store.h"
#include "tools/lsp/semantic_tokens.h"

namespace vantor {
namespace {

void lsp_check(benchmark::State &state, text_format_t format, const std::string &text, const char *uri) {
  for (auto _ : state) {
    std::vector<check_message_t> messages = check_document(format, uri, text);
    if (!messages.empty()) state.SkipWithError(messages[0].text.c_str());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void lsp_check_zox(benchmark::State &state) {
  lsp_check(state, text_format_zox, bench::unit_text(size_t(state.range(0)), 6), "file:///units.zox");
}
BENCHMARK(lsp_check_zox)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

void lsp_check_mat(benchmark::State &state) {
  lsp_check(state, text_format_mat, bench::material_text(size_t(state.range(0)), 7), "file:///m.mat");
}
BENCHMARK(lsp_check_mat)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

// One keystroke in the middle of the file and the check that follows it, as
// the server handles an incremental change: a blank typed and taken back.
void lsp_edit_and_check_zox(benchmark::State &state) {
  document_store_t store(size_t(64) << 20, size_t(64) << 20);
  document_t &document =
      store.open("file:///units.zox", text_format_zox, 1, bench::unit_text(size_t(state.range(0)), 6));
  uint32_t middle = line_count_of(document.text) / 2;
  bool typed = false;
  for (auto _ : state) {
    text_edit_t edit{false, {middle, 0}, {middle, typed ? 1u : 0u}, typed ? "" : " "};
    store.edit(document, edit, position_encoding_t::utf16);
    typed = !typed;
    std::vector<check_message_t> messages = check_document(document.format, "file:///units.zox", document.text);
    if (!messages.empty()) state.SkipWithError(messages[0].text.c_str());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(document.text.size()));
}
BENCHMARK(lsp_edit_and_check_zox)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

// The semantic tokens of a document, from the tool's scanner, as the server
// answers them (the JSON text not included). Target: 1 MiB in at most 20 ms.
void lsp_semantic_tokens_zox(benchmark::State &state) {
  std::string text = bench::unit_text(size_t(state.range(0)), 6);
  for (auto _ : state) {
    std::vector<uint32_t> data = semantic_tokens(text_format_zox, text, position_encoding_t::utf16);
    benchmark::DoNotOptimize(data.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(lsp_semantic_tokens_zox)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vantor
