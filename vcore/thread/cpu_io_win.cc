/*
 * Implements on Windows the table of system calls that CPU detection goes through: processor count
 * and affinity mask, pinning the calling thread to one processor and putting its mask back, the
 * registry's per-processor speed, the performance counter and time-stamp counter, a multimedia
 * timer loaded from winmm.dll on first use, and the tick and wall clocks. The functions are
 * gathered in the constant table cpu_io_system, and cpu_io starts as a writable copy of it.
 * Pinning and restoring share saved_affinity, so a restore returns the thread to its mask from
 * before the first pin since the last restore.
 */
#include <windows.h>
#include <x86intrin.h>

#include <cwchar>

#include "vcore/log/message.h"
#include "vcore/thread/cpu_io.h"

namespace vantor {

namespace {

uint32_t system_processor_count() {
  SYSTEM_INFO info{};
  GetSystemInfo(&info);
  // A reported count of 0 becomes 1, so callers always see at least one processor.
  return info.dwNumberOfProcessors < 1 ? 1u : uint32_t(info.dwNumberOfProcessors);
}

uint32_t system_affinity_mask() {
  DWORD_PTR process = 0, system = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) return 1;
  // Only the low 32 bits are kept, so processors 32 and up never appear, matching the limit in
  // system_pin_to_processor.
  return uint32_t(process & 0xFFFFFFFFu);
}

// The thread mask from before the first pin since the last restore; 0 means nothing is saved.
DWORD_PTR saved_affinity = 0;

bool system_pin_to_processor(uint32_t index) {
  if (index >= 32) return false;
  DWORD_PTR previous = SetThreadAffinityMask(GetCurrentThread(), DWORD_PTR(1) << index);
  // SetThreadAffinityMask returns 0 on failure, for example for a processor outside the process
  // mask.
  if (previous == 0) return false;
  // Only the first previous mask is kept: pinning to 1 and then to 2 restores the mask from before
  // pinning to 1, not processor 1.
  if (saved_affinity == 0) saved_affinity = previous;
  // The rest of this time slice would still run on the old processor.
  SwitchToThread();
  return true;
}

void system_restore_affinity() {
  if (saved_affinity == 0) return;
  SetThreadAffinityMask(GetCurrentThread(), saved_affinity);
  saved_affinity = 0;
}

bool system_read_speed_mhz(uint32_t index, uint32_t *mhz) {
  wchar_t key_path[80];
  // One key per processor, e.g. index 3 gives ...CentralProcessor\3; the widest index still fits
  // the 80-character buffer.
  std::swprintf(key_path, sizeof key_path / sizeof key_path[0], L"HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\%u",
                index);
  HKEY key = nullptr;
  // An index with no key, such as one beyond the processor count, fails here and leaves *mhz
  // untouched.
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key_path, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
  DWORD type = 0, value = 0, size = sizeof value;
  // Only a 4-byte REG_DWORD value counts; any other type or size fails.
  bool ok = RegQueryValueExW(key, L"~MHz", nullptr, &type, reinterpret_cast<BYTE *>(&value), &size) == ERROR_SUCCESS &&
            type == REG_DWORD && size == sizeof value;
  // A failed close is only logged and does not change the result.
  if (RegCloseKey(key) != ERROR_SUCCESS) msg_error("[reg] Failed to close registry key.");
  if (ok) *mhz = uint32_t(value);
  return ok;
}

bool system_counter_frequency(uint64_t *frequency) {
  LARGE_INTEGER value{};
  if (!QueryPerformanceFrequency(&value)) return false;
  *frequency = uint64_t(value.QuadPart);
  return true;
}

bool system_counter(uint64_t *value) {
  LARGE_INTEGER now{};
  if (!QueryPerformanceCounter(&now)) return false;
  *value = uint64_t(now.QuadPart);
  return true;
}

bool system_time_stamp(uint64_t *value) {
  *value = __rdtsc();
  return true;
}

// The multimedia timer library, loaded on first use: a process that never
// asks for it does not pay for loading it.
struct time_caps_t {
  // Mirrors the two-UINT layout that timeGetDevCaps fills.
  UINT period_min;
  UINT period_max;
};
// Each pointer stays null when the library or that export is missing.
struct winmm_t {
  UINT(WINAPI *get_dev_caps)(time_caps_t *, UINT) = nullptr;
  DWORD(WINAPI *get_time)() = nullptr;
  UINT(WINAPI *begin_period)(UINT) = nullptr;
  UINT(WINAPI *end_period)(UINT) = nullptr;
};

// GetProcAddress gives null for a missing export, so *out is then null.
template <class function_t>
void find(HMODULE module, const char *name, function_t *out) {
  // Through a function type without arguments, which GCC allows to be cast
  // to any other function type.
  *out = reinterpret_cast<function_t>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

const winmm_t &winmm() {
  // A function-local static, so the language runs the loader once even when first callers race;
  // the library is never freed.
  static const winmm_t loaded = [] {
    winmm_t w;
    HMODULE module = LoadLibraryW(L"winmm.dll");
    // Without the library all four pointers stay null and system_ms_timer_available reports false.
    if (module == nullptr) return w;
    find(module, "timeGetDevCaps", &w.get_dev_caps);
    find(module, "timeGetTime", &w.get_time);
    find(module, "timeBeginPeriod", &w.begin_period);
    find(module, "timeEndPeriod", &w.end_period);
    return w;
  }();
  return loaded;
}

bool system_ms_timer_available() {
  const winmm_t &w = winmm();
  // All four are needed; a library missing any one counts as absent.
  return w.get_dev_caps != nullptr && w.get_time != nullptr && w.begin_period != nullptr && w.end_period != nullptr;
}

bool system_ms_timer_caps(uint32_t *period_min, uint32_t *period_max) {
  if (!system_ms_timer_available()) return false;
  time_caps_t caps{};
  // timeGetDevCaps returns 0 on success; any other value fails the call.
  if (winmm().get_dev_caps(&caps, sizeof caps) != 0) return false;
  *period_min = caps.period_min;
  *period_max = caps.period_max;
  return true;
}

// Gives 0 without the library; timeGetTime's 32-bit milliseconds are widened, not extended, so
// they still wrap.
uint64_t system_ms_timer_time() { return system_ms_timer_available() ? winmm().get_time() : 0; }

void system_ms_timer_begin_period(uint32_t period) {
  // Without the library, begin and end quietly do nothing.
  if (system_ms_timer_available()) winmm().begin_period(period);
}

void system_ms_timer_end_period(uint32_t period) {
  if (system_ms_timer_available()) winmm().end_period(period);
}

// The 64-bit count: the 32-bit one wraps after 49.7 days, and a clock that
// falls back would answer 0 from then on.
uint64_t system_tick_count() { return GetTickCount64(); }

uint64_t system_time_100ns() {
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  // Joins the two halves into one count of 100 ns intervals; high 1 and low 5 give 4294967301.
  return (uint64_t(now.dwHighDateTime) << 32) | now.dwLowDateTime;
}

}  // namespace

// Positional initialisation: the entries must follow the order of cpu_io_t's members.
constexpr cpu_io_t cpu_io_system = {
    system_processor_count,     system_affinity_mask,     system_pin_to_processor, system_restore_affinity,
    system_read_speed_mhz,      system_counter_frequency, system_counter,          system_time_stamp,
    system_ms_timer_available,  system_ms_timer_caps,     system_ms_timer_time,    system_ms_timer_begin_period,
    system_ms_timer_end_period, system_tick_count,        system_time_100ns,
};

// The writable table other code calls through; cpu_io_system keeps the real functions.
cpu_io_t cpu_io = cpu_io_system;

}  // namespace vantor
