/*
 * Wraps each entry of the native file-service table so that an armed plan can make a chosen
 * operation fail, shorten or cap a write, or end the process at a counted call. fault_arm stores
 * the plan and resets the shared counters. Most wrappers first ask crash_point, then should_fail
 * or allowed_bytes, and only then forward to the native table. Transfers hand back a heap
 * request_t that pairs the native request with a forced-failure flag, and wait or release frees
 * it. Handles are mapped to the paths they were opened with, so a fault on a handle can report
 * that path.
 */
#include "vcore/ufs/testing/faulty_sysfs_io.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

namespace vantor::test {

namespace {

const sysfs_io_t &real = sysfs_io_native;

// Open files and counters are touched by the test's thread only; the lock
// keeps them sound should the pump's caller ever change.
std::mutex lock;
fault_plan_t plan;
// Shared by should_fail and crash_point; only one of them counts under a given plan, since crash
// plans never match same_kind.
uint32_t calls = 0;          // calls of plan.op so far
// Bytes let through under a disk_full plan; it stops at plan.nth once the fault fires.
uint64_t bytes_written = 0;  // for disk_full
// Each counted firing adds one, so a persistent plan keeps raising it; failures caused by
// plan.then do not.
uint32_t fired = 0;
std::string first_path;
// Filled by open and emptied by close; it is read by path_of.
std::map<sysfs_handle_t *, std::string> open_paths;

// A request of the wrapper: the real one, or none when the fault took its place.
struct request_t {
  // nullptr when the fault replaced the native call.
  io_request_t real;
  // Makes wait report failure even when the native transfer succeeded, as after a short write.
  bool fail;
};

// Example: under a short_write plan a call of write counts, but a call of read does not.
bool same_kind(fault_op_t planned, fault_op_t op) {
  if (planned == op) return true;
  // Both kinds of short transfer count the calls of write.
  return op == fault_op_t::write && (planned == fault_op_t::short_write || planned == fault_op_t::disk_full);
}

void note_fired(const std::string &path) {
  // Only the first firing records its path; later firings just raise the count.
  if (fired++ == 0) first_path = path;
}

// Counts a call of `op` on `path` and answers whether it fails.
bool should_fail(fault_op_t op, const std::string &path) {
  std::lock_guard<std::mutex> guard(lock);
  // Once the primary fault has fired, every call of plan.then fails, without being counted.
  if (fired > 0 && plan.then == op) return true;
  // disk_full is decided by bytes in allowed_bytes, not by calls.
  if (plan.op == fault_op_t::disk_full || !same_kind(plan.op, op)) return false;
  ++calls;
  // Example: nth 3 fails only the third call; with persistent set, the third call and every later
  // one fail.
  if (calls == plan.nth || (plan.persistent && calls > plan.nth)) {
    note_fired(path);
    return true;
  }
  return false;
}

// A faulted call fails with EIO, a cause nobody takes for a busy file, for
// the steps whose cause the platform reads from errno.
bool faulted(fault_op_t op, const std::string &path) {
  if (!should_fail(op, path)) return false;
  errno = EIO;
  return true;
}

// Counts a call for the crash plans: dies now (crash), or answers true when
// the caller must die once the call is done (crash_after).
bool crash_point() {
  if (plan.op != fault_op_t::crash && plan.op != fault_op_t::crash_after) return false;
  // Only wrappers that call this are counted: remove_folder, copy, list_folder, is_done and
  // release pass uncounted.
  if (++calls != plan.nth) return false;
  // _Exit runs no destructors or atexit handlers and flushes no stdio buffers.
  if (plan.op == fault_op_t::crash) std::_Exit(crash_exit_code);
  return true;
}

// Dies once `done` holds; for a transfer, once it has really happened.
template <typename T>
T then_die(bool die, T result) {
  // The result has already been computed, so a crash_after plan dies after the native call took
  // effect.
  if (die) std::_Exit(crash_exit_code);
  return result;
}

std::string path_of(sysfs_handle_t *file) {
  std::lock_guard<std::mutex> guard(lock);
  auto found = open_paths.find(file);
  // An empty path stands for a handle that was not opened through this table, or that is already
  // closed.
  return found != open_paths.end() ? found->second : std::string();
}

io_request_t wrap(io_request_t real_request, bool fail) {
  // A faulted call gets a request with no native part, which is_done reports as finished and wait
  // reports as failed.
  if (real_request == nullptr && !fail) return nullptr;
  return new request_t{real_request, fail};
}

bool start() { return real.start(); }
void stop() { real.stop(); }

sysfs_handle_t *open(const char *path, open_mode_t mode, sysfs_error_t *error) {
  bool die = crash_point();
  if (faulted(fault_op_t::open, path)) {
    // The generic cause, with errno set to EIO by faulted, so the caller does not read it as
    // missing.
    if (error != nullptr) *error = sysfs_error_other;
    return nullptr;
  }
  sysfs_handle_t *file = real.open(path, mode, error);
  if (file != nullptr) {
    std::lock_guard<std::mutex> guard(lock);
    open_paths[file] = path;
  }
  return then_die(die, file);
}

void close(sysfs_handle_t *file) {
  bool die = crash_point();
  {
    std::lock_guard<std::mutex> guard(lock);
    open_paths.erase(file);
  }
  real.close(file);
  // The 0 only gives then_die a type; close returns nothing.
  then_die(die, 0);
}

bool delete_file(const char *path) {
  bool die = crash_point();
  // The && short-circuits, so a faulted delete never reaches the native call and the file stays.
  return then_die(die, !should_fail(fault_op_t::delete_file, path) && real.delete_file(path));
}

// A transfer that must end before the process dies.
io_request_t finished(bool die, io_request_t request) {
  // For crash_after, polls every 100 µs until the native transfer ends, so its bytes are on disk
  // before _Exit.
  if (die && request != nullptr)
    while (!real.is_done(request)) std::this_thread::sleep_for(std::chrono::microseconds(100));
  return then_die(die, request);
}

io_request_t read(sysfs_handle_t *file, void *buffer, uint32_t size, uint64_t offset) {
  bool die = crash_point();
  // Uses should_fail rather than faulted, so errno is not set; the buffer is left untouched.
  if (should_fail(fault_op_t::read, path_of(file))) return wrap(nullptr, true);
  io_request_t request = real.read(file, buffer, size, offset);
  finished(die, request);
  return wrap(request, false);
}

// How many of `size` bytes a write may really move, and whether it then fails.
uint32_t allowed_bytes(sysfs_handle_t *file, uint32_t size, bool &fail) {
  std::string path = path_of(file);
  fail = false;
  if (plan.op == fault_op_t::disk_full) {
    std::lock_guard<std::mutex> guard(lock);
    // Example: nth 100, 80 bytes already written, a write of 30 bytes: room is 20, bytes_written
    // becomes 100, 20 bytes are moved and the write fails; a later write finds room 0.
    uint64_t room = bytes_written < plan.nth ? plan.nth - bytes_written : 0;
    if (size <= room) {
      bytes_written += size;
      return size;
    }
    bytes_written += room;
    note_fired(path);
    fail = true;
    return uint32_t(room);
  }
  if (!should_fail(fault_op_t::write, path)) return size;
  fail = true;
  // Example: a 4096-byte write under short_write moves 2048 bytes; under a write plan it moves
  // none.
  return plan.op == fault_op_t::short_write ? size / 2 : 0;
}

io_request_t write(sysfs_handle_t *file, const void *buffer, uint32_t size, uint64_t offset) {
  bool die = crash_point();
  bool fail;
  uint32_t moved = allowed_bytes(file, size, fail);
  // Nothing may move, so no native write is issued at all.
  if (fail && moved == 0) return wrap(nullptr, true);
  // Only the first `moved` bytes of the buffer go to the file, at the same offset.
  io_request_t request = real.write(file, buffer, moved, offset);
  finished(die, request);
  return wrap(request, fail);
}

bool is_done(io_request_t request) {
  auto *r = static_cast<request_t *>(request);
  return r->real == nullptr || real.is_done(r->real);
}

bool wait(io_request_t request) {
  // Both crash plans end the process here, before the native wait.
  if (crash_point()) std::_Exit(crash_exit_code);  // with the transfer done or not
  auto *r = static_cast<request_t *>(request);
  bool ok = r->real != nullptr ? real.wait(r->real) : false;
  bool fail = r->fail;
  // The wrapper is freed here, so the request must not be used after wait.
  delete r;
  // A partial write counts as failed even when its native part succeeded.
  return ok && !fail;
}

void release(io_request_t request) {
  auto *r = static_cast<request_t *>(request);
  if (r->real != nullptr) real.release(r->real);
  delete r;
}

bool stat_handle(sysfs_handle_t *file, file_info_t *info) {
  bool die = crash_point();
  return then_die(die, !should_fail(fault_op_t::stat, path_of(file)) && real.stat_handle(file, info));
}

bool stat_path(const char *path, file_info_t *info) {
  bool die = crash_point();
  return then_die(die, !should_fail(fault_op_t::stat_path, path) && real.stat_path(path, info));
}

bool create_folder(const char *path) {
  bool die = crash_point();
  return then_die(die, !should_fail(fault_op_t::create_folder, path) && real.create_folder(path));
}

// remove_folder, copy and list_folder are forwarded untouched: no crash count and no fault.
bool remove_folder(const char *path) { return real.remove_folder(path); }

bool copy(const char *source, const char *target, bool overwrite) { return real.copy(source, target, overwrite); }

bool move(const char *source, const char *target, uint32_t flags) {
  bool die = crash_point();
  return then_die(die, !should_fail(fault_op_t::move, source) && real.move(source, target, flags));
}

std::unique_ptr<folder_listing_t> list_folder(const char *path) { return real.list_folder(path); }

bool set_size(sysfs_handle_t *file, uint64_t size) {
  bool die = crash_point();
  // Counted for crash plans, but no fault kind targets it.
  return then_die(die, real.set_size(file, size));
}

bool touch(sysfs_handle_t *file) {
  bool die = crash_point();
  return then_die(die, !should_fail(fault_op_t::touch, path_of(file)) && real.touch(file));
}

bool lock_writer(const char *path, const sysfs_handle_t *file, sysfs_error_t *error) {
  bool die = crash_point();
  if (faulted(fault_op_t::lock_writer, path)) {
    *error = sysfs_error_other;
    return then_die(die, false);
  }
  return then_die(die, real.lock_writer(path, file, error));
}

bool same_file(const char *path, uint64_t device, uint64_t inode) {
  bool die = crash_point();
  // A faulted check answers false, as if the path named another file.
  return then_die(die, !faulted(fault_op_t::same_file, path) && real.same_file(path, device, inode));
}

bool unlink_replaced(const char *path) {
  bool die = crash_point();
  return then_die(die, !faulted(fault_op_t::unlink_replaced, path) && real.unlink_replaced(path));
}

}  // namespace

const char *fault_op_name(fault_op_t op) {
  switch (op) {
    case fault_op_t::none: return "none";
    case fault_op_t::open: return "open";
    case fault_op_t::read: return "read";
    case fault_op_t::write: return "write";
    case fault_op_t::short_write: return "short write";
    case fault_op_t::disk_full: return "disk full";
    case fault_op_t::stat: return "stat";
    case fault_op_t::stat_path: return "stat by path";
    case fault_op_t::create_folder: return "create folder";
    case fault_op_t::move: return "move";
    case fault_op_t::delete_file: return "delete";
    case fault_op_t::touch: return "touch";
    case fault_op_t::lock_writer: return "writer lock";
    case fault_op_t::same_file: return "same file";
    case fault_op_t::unlink_replaced: return "unlink old";
    case fault_op_t::crash: return "crash before";
    case fault_op_t::crash_after: return "crash after";
  }
  // Reached only for a value outside the named enumerators.
  return "?";
}

void fault_arm(const fault_plan_t &armed) {
  std::lock_guard<std::mutex> guard(lock);
  // Each run of an N = 1, 2, ... loop re-arms, so counts never carry over; open_paths is kept,
  // because handles may stay open.
  plan = armed;
  calls = 0;
  bytes_written = 0;
  fired = 0;
  first_path.clear();
}

void fault_disarm() {
  std::lock_guard<std::mutex> guard(lock);
  // With op and then both none, every check passes, while fired and first_path stay readable.
  plan = fault_plan_t{};
}

uint32_t fault_fired() {
  std::lock_guard<std::mutex> guard(lock);
  return fired;
}

// A reference to the shared string, which the next fault_arm clears.
const std::string &fault_first_path() { return first_path; }

const sysfs_io_t faulty_sysfs_io = {
    .start = start,
    .stop = stop,
    .open = open,
    .close = close,
    .delete_file = delete_file,
    .read = read,
    .write = write,
    .is_done = is_done,
    .wait = wait,
    .release = release,
    .stat_handle = stat_handle,
    .stat_path = stat_path,
    .create_folder = create_folder,
    .remove_folder = remove_folder,
    .copy = copy,
    .move = move,
    .list_folder = list_folder,
    .set_size = set_size,
    .touch = touch,
    .lock_writer = lock_writer,
    .same_file = same_file,
    .unlink_replaced = unlink_replaced,
};

}  // namespace vantor::test
