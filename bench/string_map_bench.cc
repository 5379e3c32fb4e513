// The string-to-bool map against std::unordered_map on the same keys.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "vcore/collections/hashing/hashed_map.h"

namespace vantor {
namespace {

// Multiplying by 7919 modulo 100003 scatters the numbers: i = 13 gives 102947 % 100003 = 2944, so
// the keys are not in numeric order.
std::vector<std::string> make_keys(size_t count) {
  std::vector<std::string> keys;
  char text[64];
  for (size_t i = 0; i < count; ++i) {
    // The longest possible key, "textures/unit_100002_d.dds", is 26 characters and fits the
    // 64-byte buffer.
    std::snprintf(text, sizeof text, "textures/unit_%zu_d.dds", i * 7919 % 100003);
    keys.emplace_back(text);
  }
  return keys;
}

void string_map_insert(benchmark::State &state) {
  std::vector<std::string> keys = make_keys(size_t(state.range(0)));
  for (auto _ : state) {
    // The map is rebuilt on every iteration, so the measured time includes all of its growth from
    // empty.
    hashed_map_t map;
    for (const std::string &key : keys) map.insert(string_dyn_t(key.c_str()), true);
    // Passing count() through DoNotOptimize keeps the inserts from being optimised away.
    benchmark::DoNotOptimize(map.count());
  }
  // Items are counted per key inserted, not per map built.
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(keys.size()));
}
BENCHMARK(string_map_insert)->Arg(1000)->Arg(40000);

void unordered_map_insert(benchmark::State &state) {
  std::vector<std::string> keys = make_keys(size_t(state.range(0)));
  for (auto _ : state) {
    std::unordered_map<std::string, bool> map;
    for (const std::string &key : keys) map.emplace(key, true);
    benchmark::DoNotOptimize(map.size());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(keys.size()));
}
BENCHMARK(unordered_map_insert)->Arg(1000)->Arg(40000);

void string_map_find(benchmark::State &state) {
  std::vector<std::string> keys = make_keys(size_t(state.range(0)));
  // The map is filled once, before timing starts, so only the lookups are measured, and each one
  // looks up a key that was inserted.
  hashed_map_t map;
  for (const std::string &key : keys) map.insert(string_dyn_t(key.c_str()), true);
  for (auto _ : state) {
    for (const std::string &key : keys) benchmark::DoNotOptimize(map.find(key.c_str()));
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(keys.size()));
}
BENCHMARK(string_map_find)->Arg(1000)->Arg(40000);

void unordered_map_find(benchmark::State &state) {
  std::vector<std::string> keys = make_keys(size_t(state.range(0)));
  std::unordered_map<std::string, bool> map;
  // Filled outside the timed loop, as in string_map_find, so the two benchmarks time the same
  // lookups.
  for (const std::string &key : keys) map.emplace(key, true);
  for (auto _ : state) {
    // A lookup by C string, as the map above is asked, builds a key first.
    for (const std::string &key : keys) benchmark::DoNotOptimize(map.find(key.c_str()));
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(keys.size()));
}
BENCHMARK(unordered_map_find)->Arg(1000)->Arg(40000);

}  // namespace
}  // namespace vantor
