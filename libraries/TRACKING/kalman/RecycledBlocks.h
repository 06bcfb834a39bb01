// RecycledBlocks and RecyclingAllocator: storage for the containers a fitter rebuilds on every
// fit. A block given back is kept and handed to the next request of the same size, so that once
// the first fits have run, rebuilding a reference trajectory step by step allocates nothing.
//
// A caller may rely on: blocks aligned to kAlignment bytes; every block freed when the
// RecycledBlocks object ends, which must outlive the containers that use it; allocators of one
// RecycledBlocks comparing equal, so that their containers swap and move freely. One owner (a
// fitter), never shared between threads.
#ifndef TRACKING_KALMAN_RECYCLEDBLOCKS_H
#define TRACKING_KALMAN_RECYCLEDBLOCKS_H

#include <cstddef>
#include <new>
#include <utility>
#include <vector>

class RecycledBlocks {
 public:
  static constexpr std::size_t kAlignment = 64;

  RecycledBlocks() = default;
  RecycledBlocks(const RecycledBlocks&) = delete;
  RecycledBlocks& operator=(const RecycledBlocks&) = delete;
  ~RecycledBlocks() {
    for (auto& [bytes, blocks] : kept_) {
      for (void* block : blocks)
        ::operator delete (block, std::align_val_t{kAlignment});
    }
  }

  void* Take(std::size_t bytes) {
    std::vector<void*>& blocks = KeptOfSize(bytes);
    if (blocks.empty()) return ::operator new (bytes, std::align_val_t{kAlignment});
    void* block = blocks.back();
    blocks.pop_back();
    return block;
  }
  void Give(void* block, std::size_t bytes) noexcept {
    try {
      KeptOfSize(bytes).push_back(block);
    } catch (const std::bad_alloc&) {
      ::operator delete (block, std::align_val_t{kAlignment});
    }
  }

 private:
  /// The kept blocks of one size; the sizes are few (a deque's nodes and its maps).
  std::vector<void*>& KeptOfSize(std::size_t bytes) {
    for (auto& [size, blocks] : kept_) {
      if (size == bytes) return blocks;
    }
    return kept_.emplace_back(bytes, std::vector<void*>()).second;
  }

  std::vector<std::pair<std::size_t, std::vector<void*>>> kept_;
};

template <class T>
class RecyclingAllocator {
 public:
  using value_type = T;
  static_assert(alignof(T) <= RecycledBlocks::kAlignment, "blocks are not aligned enough");

  explicit RecyclingAllocator(RecycledBlocks* blocks) noexcept : blocks_(blocks) {}
  template <class U>
  RecyclingAllocator(const RecyclingAllocator<U>& other) noexcept : blocks_(other.Blocks()) {}

  T* allocate(std::size_t n) { return static_cast<T*>(blocks_->Take(n * sizeof(T))); }
  void deallocate(T* p, std::size_t n) { blocks_->Give(p, n * sizeof(T)); }
  RecycledBlocks* Blocks() const noexcept { return blocks_; }

  template <class U>
  bool operator==(const RecyclingAllocator<U>& other) const noexcept {
    return blocks_ == other.Blocks();
  }
  template <class U>
  bool operator!=(const RecyclingAllocator<U>& other) const noexcept {
    return blocks_ != other.Blocks();
  }

 private:
  RecycledBlocks* blocks_;
};

#endif  // TRACKING_KALMAN_RECYCLEDBLOCKS_H
