// RecycledBlocks and RecyclingAllocator: storage for the containers a fitter rebuilds on every
// fit. A block given back is kept and handed to the next request of the same size, so that once
// the first fits have run, rebuilding a reference trajectory step by step allocates nothing.
//
// Kept blocks would otherwise grow to the most that any one fit has ever needed, and a rarely
// used fitter meets its first long fit late in a run. So the owner calls ReleaseUnneeded between
// fits, every so many of them: of each size, only as many blocks stay as were in use at once at
// the most since the last release; the others are freed, and a longer fit takes new ones.
//
// A caller may rely on: blocks aligned to kAlignment bytes; every block freed when the
// RecycledBlocks object ends, which must outlive the containers that use it; allocators of one
// RecycledBlocks comparing equal, so that their containers swap and move freely; a block in use
// never freed by a release. One owner (a fitter), never shared between threads.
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
    for (SizeClass& size_class : classes_) {
      for (void* block : size_class.kept)
        Free(block);
    }
  }

  void* Take(std::size_t bytes) {
    SizeClass& size_class = ClassOfSize(bytes);
    void* block = nullptr;
    if (size_class.kept.empty()) {
      block = ::operator new (bytes, std::align_val_t{kAlignment});
    } else {
      block = size_class.kept.back();
      size_class.kept.pop_back();
    }
    if (++size_class.in_use > size_class.most_in_use) size_class.most_in_use = size_class.in_use;
    return block;
  }
  void Give(void* block, std::size_t bytes) noexcept {
    try {
      SizeClass& size_class = ClassOfSize(bytes);
      size_class.in_use--;
      size_class.kept.push_back(block);
    } catch (const std::bad_alloc&) {
      Free(block);
    }
  }

  /// Frees the kept blocks that the most blocks in use at once since the last release leaves
  /// over, size by size, and starts the next count from the blocks in use now.
  void ReleaseUnneeded() noexcept {
    for (SizeClass& size_class : classes_) {
      const std::size_t needed = size_class.most_in_use - size_class.in_use;
      while (size_class.kept.size() > needed) {
        Free(size_class.kept.back());
        size_class.kept.pop_back();
      }
      size_class.most_in_use = size_class.in_use;
    }
  }

  /// Bytes of the blocks kept for reuse, not counting those in use.
  std::size_t KeptBytes() const noexcept {
    std::size_t bytes = 0;
    for (const SizeClass& size_class : classes_)
      bytes += size_class.bytes * size_class.kept.size();
    return bytes;
  }

 private:
  struct SizeClass {
    std::size_t bytes = 0;
    std::vector<void*> kept;
    std::size_t in_use = 0;       ///< blocks taken and not given back
    std::size_t most_in_use = 0;  ///< the most at once since the last release
  };

  static void Free(void* block) noexcept {
    ::operator delete (block, std::align_val_t{kAlignment});
  }

  /// The blocks of one size; the sizes are few (a deque's nodes and its maps).
  SizeClass& ClassOfSize(std::size_t bytes) {
    for (SizeClass& size_class : classes_) {
      if (size_class.bytes == bytes) return size_class;
    }
    return classes_.emplace_back(SizeClass{bytes, {}, 0, 0});
  }

  std::vector<SizeClass> classes_;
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
