#ifndef MOTA_JRWLOCK_H
#define MOTA_JRWLOCK_H

#include <pthread.h>

namespace mota {

/// One named reader-writer lock of the application. A POSIX lock, because
/// one Unlock releases a lock taken either for reading or for writing.
class JRWLock {
 public:
  JRWLock() { pthread_rwlock_init(&lock_, nullptr); }
  JRWLock(const JRWLock&) = delete;
  JRWLock& operator=(const JRWLock&) = delete;
  ~JRWLock() { pthread_rwlock_destroy(&lock_); }
  bool ReadLock() { return pthread_rwlock_rdlock(&lock_) == 0; }
  bool WriteLock() { return pthread_rwlock_wrlock(&lock_) == 0; }
  bool Unlock() { return pthread_rwlock_unlock(&lock_) == 0; }

 private:
  pthread_rwlock_t lock_;
};

}  // namespace mota

#endif
