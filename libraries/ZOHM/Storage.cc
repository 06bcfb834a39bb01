#include <ZOHM/Storage.h>

namespace zohm {

namespace {

/// Set when the calling thread's free lists have been freed, so that blocks released
/// later in its end go to the global heap instead of to new lists.
thread_local bool t_storage_ended = false;

/// Owns a thread's free lists; its end returns every kept block to the global heap.
struct ThreadStorageOwner {
  ThreadStorage storage;
  ~ThreadStorageOwner() {
    t_thread_storage = nullptr;
    t_storage_ended = true;
  }
};

}  // namespace

ThreadStorage* StartThreadStorage() {
  if (t_storage_ended) return nullptr;
  thread_local ThreadStorageOwner owner;
  t_thread_storage = &owner.storage;
  return t_thread_storage;
}

}  // namespace zohm
