/*
 * Fills a cpu_t from the x86 CPUID instruction: vendor from leaf 0, feature bits and topology
 * fields from leaves 1, 4 and 11, and the invariant stamp counter flag from extended leaf
 * 0x80000007. Leaves above the maximum that leaf 0 or 0x80000000 reports are not read, so their
 * fields keep whatever values they had. On other architectures only the vendor, set to Unknown,
 * and empty features are written.
 */
#include "vcore/thread/cpu.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace vantor {

#if defined(__x86_64__) || defined(__i386__)

namespace {

struct cpuid_regs_t {
  uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
};

// Runs CPUID with the leaf in EAX and the subleaf in ECX.
cpuid_regs_t query(uint32_t leaf, uint32_t subleaf = 0) {
  cpuid_regs_t r;
  __cpuid_count(leaf, subleaf, r.eax, r.ebx, r.ecx, r.edx);
  return r;
}

bool bit(uint32_t value, uint32_t n) { return (value >> n) & 1u; }

}  // namespace

void identify_cpu(cpu_t &cpu) {
  cpuid_regs_t leaf0 = query(0);
  uint32_t max_leaf = leaf0.eax;
  char id[13];
  // The vendor string is laid out across EBX, EDX, ECX, in that order.
  std::memcpy(id, &leaf0.ebx, 4);
  std::memcpy(id + 4, &leaf0.edx, 4);
  std::memcpy(id + 8, &leaf0.ecx, 4);
  id[12] = 0;
  const char *vendor = "Unknown";
  // Only these two vendors are kept; any other string becomes Unknown. cpu.vendor must hold 13
  // bytes.
  if (std::strcmp(id, "GenuineIntel") == 0 || std::strcmp(id, "AuthenticAMD") == 0) vendor = id;
  std::strcpy(cpu.vendor, vendor);

  uint32_t features = 0;
  if (max_leaf >= 1) {
    cpuid_regs_t l1 = query(1);
    if (bit(l1.edx, 15)) features |= cpu_feature_cmov;
    if (bit(l1.edx, 4)) features |= cpu_feature_tsc;
    if (bit(l1.edx, 28)) features |= cpu_feature_hyper_threading;
    if (bit(l1.edx, 25)) features |= cpu_feature_sse;
    if (bit(l1.edx, 26)) features |= cpu_feature_sse2;
    if (bit(l1.ecx, 0)) features |= cpu_feature_sse3;
    if (bit(l1.ecx, 9)) features |= cpu_feature_ssse3;
    if (bit(l1.ecx, 19)) features |= cpu_feature_sse41;
    if (bit(l1.ecx, 20)) features |= cpu_feature_sse42;
    if (bit(l1.ecx, 28)) features |= cpu_feature_avx;
    // EBX bits 31-24 hold the initial APIC id and bits 23-16 the logical processor count per
    // package.
    cpu.apic_id = l1.ebx >> 24;
    cpu.logical_per_package = (l1.ebx >> 16) & 0xFF;
  }
  // The extended maximum leaf is checked before leaf 0x80000007 is read.
  if (query(0x80000000).eax >= 0x80000007 && bit(query(0x80000007).edx, 8)) features |= cpu_feature_invariant_tsc;
  cpu.features = features;

  // EAX bits 31-26 hold cores per package minus one, so a field of 7 gives 8.
  if (max_leaf >= 4) cpu.cores_per_package = (query(4).eax >> 26) + 1;
  if (max_leaf >= 11) {
    // Level 0 is the SMT level, level 1 the core level; EBX counts the logical
    // processors at that level, EDX is this processor's x2APIC id.
    cpuid_regs_t smt = query(11, 0);
    // EBX 0 at level 0 means leaf 11 gives no topology, and the leaf 1 values stand.
    if (smt.ebx != 0) {
      cpu.apic_id = smt.edx;
      cpu.threads_per_core = smt.ebx & 0xFFFF;
      cpuid_regs_t core = query(11, 1);
      if ((core.ebx & 0xFFFF) != 0) cpu.logical_per_package = core.ebx & 0xFFFF;
    }
  }
}

#else

// Fields other than vendor and features are left as they were.
void identify_cpu(cpu_t &cpu) {
  std::strcpy(cpu.vendor, "Unknown");
  cpu.features = 0;
}

#endif

}  // namespace vantor
