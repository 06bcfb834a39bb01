#pragma once
// Storage of the elements and host-list nodes of the ZOHM records.
//
// Reading a stream makes and deletes elements by the million. Blocks of up to
// 1 KiB are recycled through free lists of the calling thread, one set for
// elements and one for host-list nodes, so that each kind is reused in the order
// in which it was freed; larger blocks come from the global heap. Under the
// address sanitizer every block goes to the global heap, so that a use after free
// is seen.

#include <cstddef>
#include <list>
#include <new>
#include <vector>

namespace zohm {

/// Free blocks of one thread, one stack per size class of 8 bytes up to 1 KiB.
/// The stacks hold pointers rather than threading a list through the blocks, so
/// that taking a block does not wait for the previous one to come from memory.
/// A thread keeps no more free blocks of a class than it has itself had in use at
/// once, and never more than kKeptPerClass: blocks that another thread took (a
/// record read on the reader thread and freed on a processing thread) would
/// otherwise pile up on a thread that never takes them again. The rest go back to
/// the global heap, and so do all of them when the thread ends.
class ElementStorage {
 public:
  static constexpr std::size_t kGranule = 8;
  static constexpr std::size_t kLargest = 1024;
  static constexpr std::size_t kClasses = kLargest / kGranule;
  static constexpr std::size_t kKeptPerClass = std::size_t{1} << 20;

  ~ElementStorage() {
    for (std::vector<void*>& blocks : m_classes) {
      for (void* block : blocks)
        ::operator delete(block);
    }
  }
  void* Take(std::size_t size) {
    const std::size_t size_class = (size - 1) / kGranule;
    if (++m_in_use[size_class] > m_peak_in_use[size_class]) {
      m_peak_in_use[size_class] = m_in_use[size_class];
    }
    std::vector<void*>& blocks = m_classes[size_class];
    if (blocks.empty()) return ::operator new((size_class + 1) * kGranule);
    void* block = blocks.back();
    blocks.pop_back();
    return block;
  }
  void Give(void* storage, std::size_t size) {
    const std::size_t size_class = (size - 1) / kGranule;
    // A block of another thread's lowers no count of this one's below zero.
    if (m_in_use[size_class] > 0) --m_in_use[size_class];
    std::vector<void*>& blocks = m_classes[size_class];
    if (blocks.size() >= m_peak_in_use[size_class] || blocks.size() == kKeptPerClass) {
      ::operator delete(storage);
      return;
    }
    blocks.push_back(storage);
  }
  /// Free blocks kept of the class of `size`.
  std::size_t Kept(std::size_t size) const { return m_classes[(size - 1) / kGranule].size(); }

 private:
  std::vector<void*> m_classes[kClasses];
  std::size_t m_in_use[kClasses] = {};       ///< blocks this thread has taken and not given
  std::size_t m_peak_in_use[kClasses] = {};  ///< the most of them at once
};

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kRecycleStorage = false;
#else
constexpr bool kRecycleStorage = true;
#endif

/// The free lists of one thread: [0] elements, [1] host-list nodes.
struct ThreadStorage {
  ElementStorage kinds[2];
};

/// The calling thread's free lists; null before its first block and once they are
/// freed at its end. A plain pointer, so that reading it runs no initialisation guard.
inline thread_local ThreadStorage* t_thread_storage = nullptr;

/// Makes the calling thread's free lists, freed when it ends; null once they are.
ThreadStorage* StartThreadStorage();

inline void* TakeStorage(std::size_t size, int kind) {
  if (!kRecycleStorage || size == 0 || size > ElementStorage::kLargest) return ::operator new(size);
  ThreadStorage* storage = t_thread_storage;
  if (storage == nullptr && (storage = StartThreadStorage()) == nullptr) {
    return ::operator new(size);
  }
  return storage->kinds[kind].Take(size);
}

inline void GiveStorage(void* storage, std::size_t size, int kind) {
  if (storage == nullptr) return;
  ThreadStorage* lists = t_thread_storage;
  if (!kRecycleStorage || size == 0 || size > ElementStorage::kLargest ||
      (lists == nullptr && (lists = StartThreadStorage()) == nullptr)) {
    return ::operator delete(storage);
  }
  lists->kinds[kind].Give(storage, size);
}

/// Allocator of the host lists.
template <class T>
struct HostAllocator {
  using value_type = T;
  HostAllocator() = default;
  template <class U>
  HostAllocator(const HostAllocator<U>&) {}
  T* allocate(std::size_t n) { return static_cast<T*>(TakeStorage(n * sizeof(T), 1)); }
  void deallocate(T* p, std::size_t n) { GiveStorage(p, n * sizeof(T), 1); }
  friend bool operator==(const HostAllocator&, const HostAllocator&) { return true; }
  friend bool operator!=(const HostAllocator&, const HostAllocator&) { return false; }
};

/// The host list of one element class: every element of that tag in a record.
template <class T>
using host_list = std::list<T*, HostAllocator<T*>>;

}  // namespace zohm
