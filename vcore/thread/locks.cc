#include "vcore/thread/locks.h"

namespace vantor {

void rw_lock_t::lock_read() {
  lock.lock();
  if (readers == 0) {
    while (waiting_writers != 0) {
      ++waiting_readers;
      lock.unlock();
      reader_event.wait();
      lock.lock();
      --waiting_readers;
    }
  }
  // Let the next waiting reader follow this one in.
  if (waiting_writers == 0 && waiting_readers > 0) reader_event.set();
  ++readers;
  lock.unlock();
}

void rw_lock_t::lock_write() {
  lock.lock();
  while (readers > 0) {
    ++waiting_writers;
    lock.unlock();
    writer_event.wait();
    lock.lock();
    --waiting_writers;
  }
  // Returns still holding `lock`: that is what keeps everyone else out.
  writing = 1;
}

void rw_lock_t::unlock() {
  lock.lock();
  if (writing == 1) {
    writing = 0;
    lock.unlock();  // the hold taken by lock_write
  } else {
    --readers;
  }
  if (readers == 0) {
    if (waiting_writers > 0)
      writer_event.set();
    else if (waiting_readers > 0)
      reader_event.set();
  }
  lock.unlock();
}

}  // namespace vantor
