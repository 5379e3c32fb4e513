#pragma once

#include <cstdint>

#include "vcore/collections/arrays/arrays_base_impl.h"

namespace vantor {

// Feature bits of cpu_t::features.
constexpr uint32_t cpu_feature_cmov = 1u << 0;
constexpr uint32_t cpu_feature_tsc = 1u << 1;
constexpr uint32_t cpu_feature_invariant_tsc = 1u << 2;
constexpr uint32_t cpu_feature_hyper_threading = 1u << 3;
constexpr uint32_t cpu_feature_sse = 1u << 4;
constexpr uint32_t cpu_feature_sse2 = 1u << 5;
constexpr uint32_t cpu_feature_sse3 = 1u << 6;
constexpr uint32_t cpu_feature_ssse3 = 1u << 7;
constexpr uint32_t cpu_feature_sse41 = 1u << 8;
constexpr uint32_t cpu_feature_sse42 = 1u << 9;
constexpr uint32_t cpu_feature_avx = 1u << 10;

constexpr uint32_t cpu_speed_unknown = 0xFFFFFFFFu;

// One processor of the machine.
struct cpu_t {
  char vendor[16] = {};  // "GenuineIntel", "AuthenticAMD" or "Unknown"
  uint32_t features = 0;
  uint32_t speed = 0;  // kHz; 0 before detection, cpu_speed_unknown when nothing gave one
  uint32_t index = 0;  // the processor's number
  // Topology: the processor's x2APIC id, logical processors per core and per
  // package, and cores per package (0 where the processor does not say).
  uint32_t apic_id = 0;
  uint32_t threads_per_core = 0;
  uint32_t logical_per_package = 0;
  uint32_t cores_per_package = 0;
};

// One record per processor, filled at start-up.
extern array_dyn_t<cpu_t> cpus;

// Vendor, features and topology of the processor this thread runs on.
void identify_cpu(cpu_t &cpu);
// The speed the system records for processor `index`, in kHz, or
// cpu_speed_unknown when there is none or it is implausible (with a warning).
uint32_t read_cpu_speed(uint32_t index);
// Measures the time-stamp counter against the performance counter (about 140 ms),
// in kHz, or cpu_speed_unknown.
uint32_t estimate_cpu_speed();
// Fills `cpus`. Speeds come from the system's records; the thread is pinned
// (and afterwards restored) only to processors whose speed must be measured.
void detect_cpus();

// Processor detection, then the choice of the process clock.
void cpu_startup();
// Shuts the process clock down and empties `cpus`.
void cpu_shutdown();

}  // namespace vantor
